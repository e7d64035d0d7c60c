#pragma once
// The main window's sizes: the right panel's width on a screen, and the hint that tells the main
// view's size while the user resizes the panels.

#include <string>

// The right panel's width on a screen that wide: Width x 500 / 1920, halves to even.
int RightPanelWidth(int ScreenWidth);

// "Main window size (800px,600px) ratio: 1.333": the main view's size as a hint.
std::string MainWindowSizeText(int Width, int Height);

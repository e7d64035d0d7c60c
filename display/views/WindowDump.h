#pragma once
// The window dump: what a tracing view shows, written as a BMP file whose header carries the
// view's scale, so the dump can be printed or measured at the scale of the view.

#include <string>

class TQOGLComponent;

// The pixels per metre a resolution in dots per inch stands for (rounded, halves to even).
int PixelsPerMetre(double Dpi);

// Writes the view's framebuffer to FileName as a BMP, atomically (a failed write leaves any old
// file untouched), with DpiX and DpiY as its resolution fields. True and ErrorText empty on
// success; false with ErrorText saying why when nothing could be grabbed or written.
bool SaveControlAsBitmap(const std::string& FileName, TQOGLComponent& Control, std::string& ErrorText, double DpiX,
                         double DpiY);

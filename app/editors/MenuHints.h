#pragma once
// A greyed menu item says why it is greyed as its tool button does: its tool tip (the command's
// hint with the reason the action states gave it) shows when the mouse rests on it. An item that
// can run shows its hint in the status line as before.

class QMenu;

void ShowGreyedItemReasons(QMenu& Menu);

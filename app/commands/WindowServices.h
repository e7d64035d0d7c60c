#pragma once
// What a command group asks of the window itself: its tool bars. The window implements it; a
// group holds a reference and never the window.

class IWindowServices {
public:
  virtual ~IWindowServices() = default;
  // The tool bars repainted (a data-set command shown or hidden).
  virtual void RepaintToolBars() = 0;
};

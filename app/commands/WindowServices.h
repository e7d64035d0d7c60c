#pragma once
// What a command group asks of the window itself: its tool bars, and a progress bar. The window
// implements them; a group holds a reference and never the window.

#include <cstddef>

class IWindowServices {
public:
  virtual ~IWindowServices() = default;
  // The tool bars repainted (a data-set command shown or hidden).
  virtual void RepaintToolBars() = 0;
};

// How far a long piece of work got: Done of Total items.
class IProgressReport {
public:
  virtual ~IProgressReport() = default;
  virtual void Report(std::size_t Done, std::size_t Total) = 0;
};

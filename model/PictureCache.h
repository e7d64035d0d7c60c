#pragma once
// The pictures kept decoded: the ones prepared last, within a byte budget.
//
// A picture enters when it is prepared for drawing and is moved to the front each time it is
// drawn. When the decoded bytes of all entries pass the budget, the entries used longest ago are
// released (bitmaps and texture freed, the file found kept), but never the one just used, so a
// picture larger than the whole budget is still shown. Releasing deletes textures: it happens
// while a picture is prepared, when the view's rendering context is current.

#include <cstddef>
#include <list>

class TXMLPicture;

class TPictureCache {
public:
  static TPictureCache& Instance();

  // Picture is the one used last, now taking Bytes; the budget is then enforced.
  void Use(TXMLPicture* Picture, std::size_t Bytes);
  // Forgets the picture (it is released or going away); nothing when it is not held.
  void Remove(const TXMLPicture* Picture);
  bool Holds(const TXMLPicture* Picture) const;

  std::size_t Count() const { return FEntries.size(); }
  std::size_t Bytes() const;
  std::size_t Budget() const { return FBudget; }
  // A new budget, enforced at the next Use.
  void SetBudget(std::size_t Bytes) { FBudget = Bytes; }

  // About two X-rays, a photo and their textures.
  static constexpr std::size_t DefaultBudget = std::size_t(128) << 20;

private:
  struct TEntry {
    TXMLPicture* Picture;
    std::size_t Bytes;
  };
  std::list<TEntry> FEntries;  // the one used last first
  std::size_t FBudget = DefaultBudget;
};

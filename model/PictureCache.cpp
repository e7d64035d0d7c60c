#include "model/PictureCache.h"

#include <algorithm>

#include "model/Picture.h"

TPictureCache& TPictureCache::Instance() {
  // Never destroyed: pictures may outlive the statics and leave it on their way out.
  static TPictureCache* cache = new TPictureCache;
  return *cache;
}

void TPictureCache::Use(TXMLPicture* Picture, std::size_t Bytes) {
  Remove(Picture);
  FEntries.push_front({Picture, Bytes});
  std::size_t total = this->Bytes();
  while (total > FBudget && FEntries.size() > 1) {
    const TEntry last = FEntries.back();
    FEntries.pop_back();
    total -= last.Bytes;
    last.Picture->Release();
  }
}

void TPictureCache::Remove(const TXMLPicture* Picture) {
  FEntries.remove_if([&](const TEntry& e) { return e.Picture == Picture; });
}

bool TPictureCache::Holds(const TXMLPicture* Picture) const {
  return std::any_of(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Picture == Picture; });
}

std::size_t TPictureCache::Bytes() const {
  std::size_t total = 0;
  for (const TEntry& e : FEntries) total += e.Bytes;
  return total;
}

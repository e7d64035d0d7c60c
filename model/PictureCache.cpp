/*
 * Holds decoded pictures to a byte budget and runs the hand-over between the main thread and one
 * decoding worker. Foresee ranks the pictures and fills FQueue; Work takes a request from it into
 * FWorking and ends it in FResults or FFailedNow; AdoptDecoded or TakeDecoded then collects the
 * result. FMutex guards those four, FWorkingDropped and FHeld. The entries, the rank lists,
 * FFailed and FTaken are used without it, so the worker must not touch them.
 */
#include "model/PictureCache.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "model/Picture.h"

TPictureCache& TPictureCache::Instance() {
  // Never destroyed: pictures may outlive the statics and leave it on their way out.
  static TPictureCache* cache = new TPictureCache;
  return *cache;
}

void TPictureCache::Use(TXMLPicture* Picture, std::size_t Bytes) {
  Unlist(Picture);
  FEntries.push_front({Picture, Bytes});
  Picture->FCacheKnows = true;
  std::size_t total = this->Bytes();
  // The picture just used sits at the front, and stopping at one entry spares it even when it
  // alone passes the budget.
  while (total > FBudget && FEntries.size() > 1) {
    const TEntry last = FEntries.back();
    FEntries.pop_back();
    total -= last.Bytes;
    last.Picture->Release();
  }
}

// Touches the entries alone, so Use can move a picture to the front without losing its rank or its
// requests.
void TPictureCache::Unlist(const TXMLPicture* Picture) {
  FEntries.remove_if([&](const TEntry& e) { return e.Picture == Picture; });
}

// Pictures are known here by address only, so a pointer left in any of these lists would dangle or
// match a stranger. Leaving FFailed also lets the picture be asked ahead again.
void TPictureCache::Remove(const TXMLPicture* Picture) {
  Unlist(Picture);
  std::erase(FShown, Picture);
  std::erase(FAhead, Picture);
  std::erase(FFailed, Picture);
  const std::lock_guard lock(FMutex);
  std::erase_if(FQueue, [&](const TRequest& r) { return r.Picture == Picture; });
  std::erase_if(FResults, [&](const TResult& r) { return r.Picture == Picture; });
  std::erase(FFailedNow, Picture);
  // Its bytes may go to another picture made at its address: the result is not kept.
  if (FWorking == Picture) FWorkingDropped = true;
}

bool TPictureCache::Holds(const TXMLPicture* Picture) const {
  return std::any_of(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Picture == Picture; });
}

std::size_t TPictureCache::Bytes() const {
  std::size_t total = 0;
  for (const TEntry& e : FEntries) total += e.Bytes;
  return total;
}

// With three pictures in FAhead the ranks are 0 for a shown one, 1 to 3 for those ahead and 4 for
// the rest.
std::size_t TPictureCache::Rank(const TXMLPicture* Picture) const {
  if (std::find(FShown.begin(), FShown.end(), Picture) != FShown.end()) return 0;
  const auto at = std::find(FAhead.begin(), FAhead.end(), Picture);
  return at == FAhead.end() ? FAhead.size() + 1 : 1 + std::size_t(at - FAhead.begin());
}

// A dropped decode does not count, so the same picture can be queued again while the worker still
// finishes the old one.
bool TPictureCache::Pending(const TXMLPicture* Picture) const {
  return (FWorking == Picture && !FWorkingDropped) ||
         std::any_of(FQueue.begin(), FQueue.end(), [&](const TRequest& r) { return r.Picture == Picture; }) ||
         std::any_of(FResults.begin(), FResults.end(), [&](const TResult& r) { return r.Picture == Picture; });
}

void TPictureCache::Foresee(const std::vector<TXMLPicture*>& Shown, const std::vector<TXMLPicture*>& Ahead) {
  FShown.assign(Shown.begin(), Shown.end());
  std::erase(FShown, nullptr);
  FAhead.clear();
  // Rank reads FAhead as it grows: a newcomer gets size + 1 and passes, while a shown picture (0)
  // or a repeat (at most size) is skipped.
  for (TXMLPicture* p : Ahead)
    if (p && Rank(p) > FAhead.size()) FAhead.push_back(p);
  {
    const std::lock_guard lock(FMutex);
    for (const TXMLPicture* p : FFailedNow)
      if (std::find(FFailed.begin(), FFailed.end(), p) == FFailed.end()) FFailed.push_back(p);
    FFailedNow.clear();
  }
  // The likelier to be drawn, the later to go.
  FEntries.sort([this](const TEntry& a, const TEntry& b) { return Rank(a.Picture) < Rank(b.Picture); });

  const auto held = [this](const TXMLPicture* p) -> const TEntry* {
    for (const TEntry& e : FEntries)
      if (e.Picture == p) return &e;
    return nullptr;
  };
  // Held pictures count towards the sum too, though nothing is asked for them.
  std::size_t used = 0;
  for (const TXMLPicture* p : FShown) {
    const TEntry* e = held(p);
    used += e ? e->Bytes : p->AheadBytes();
  }
  std::vector<TRequest> wanted;
  for (const TXMLPicture* q : FAhead) {
    TXMLPicture* p = const_cast<TXMLPicture*>(q);  // Ahead's, as given
    const TEntry* e = held(p);
    const std::size_t bytes = e ? e->Bytes : p->AheadBytes();
    // Stops at the first that does not fit, even if a smaller one follows: with a budget of 128,
    // 100 shown and 20, 15, 5 ahead, only the 20 is taken.
    if (used + bytes > FBudget) break;
    used += bytes;
    TRequest r{p, {}, false};
    if (!e && std::find(FFailed.begin(), FFailed.end(), p) == FFailed.end() && p->AheadFile(r.File, r.KeepGrey)) {
      p->FCacheKnows = true;
      wanted.push_back(std::move(r));
    }
  }

  const std::lock_guard lock(FMutex);
  std::erase_if(FQueue, [&](const TRequest& q) {
    return std::none_of(wanted.begin(), wanted.end(), [&](const TRequest& w) { return w.Picture == q.Picture; });
  });
  bool asked = false;
  for (TRequest& w : wanted) {
    // A request already queued stays as it was asked, with its file and grey flag.
    if (Pending(w.Picture)) continue;
    FQueue.push_back(std::move(w));
    asked = true;
  }
  // The queue in the order of Ahead: the likeliest is decoded first.
  std::stable_sort(FQueue.begin(), FQueue.end(),
                   [this](const TRequest& a, const TRequest& b) { return Rank(a.Picture) < Rank(b.Picture); });
  if (!asked) return;
  // The lock is still held here, so a new worker waits at its first line until the queue is
  // complete.
  if (!FWorker.joinable()) {
    try {
      FWorker = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      FQueue.clear();  // no thread: every picture is decoded when drawn
      return;
    }
  }
  FWake.notify_one();
}

void TPictureCache::Work() {
  std::unique_lock lock(FMutex);
  for (;;) {
    // The lock is given up only in this wait and around the decode; the queue is checked before
    // sleeping, so a wake-up sent earlier is not lost.
    FWake.wait(lock, [this] { return !FQueue.empty() && !FHeld; });
    TRequest r = std::move(FQueue.front());
    FQueue.pop_front();
    FWorking = r.Picture;
    FWorkingDropped = false;
    lock.unlock();
    TResult result{r.Picture, {r.File, {}, {}}};
    bool failed = false;
    // An exception leaving the thread's function would end the process.
    try {
      result.Decoded.Picture = ReadPictureFile(r.File, r.KeepGrey, &result.Decoded.Stamp);
    } catch (...) {
      failed = true;  // the drawing decodes it again and says why
    }
    lock.lock();
    if (!FWorkingDropped) {
      if (failed) FFailedNow.push_back(r.Picture);
      else FResults.push_back(std::move(result));
    }
    // Cleared under the same lock that stored the result, so TakeDecoded cannot find the picture
    // neither in work nor finished.
    FWorking = nullptr;
    FDone.notify_all();
  }
}

std::size_t TPictureCache::DecodedWaiting() const {
  const std::lock_guard lock(FMutex);
  return FResults.size();
}

void TPictureCache::HoldAhead(bool On) {
  {
    const std::lock_guard lock(FMutex);
    FHeld = On;
  }
  FWake.notify_one();
}

bool TPictureCache::DecodingAhead() const {
  const std::lock_guard lock(FMutex);
  return FWorking != nullptr || !FQueue.empty() || !FResults.empty();
}

std::optional<TPictureCache::TDecoded> TPictureCache::TakeDecoded(const TXMLPicture* Picture) {
  std::unique_lock lock(FMutex);
  // Unqueued before the wait, which releases the lock: the worker could otherwise begin this very
  // picture.
  std::erase_if(FQueue, [&](const TRequest& r) { return r.Picture == Picture; });
  FDone.wait(lock, [&] { return FWorking != Picture || FWorkingDropped; });
  const auto at = std::find_if(FResults.begin(), FResults.end(), [&](const TResult& r) { return r.Picture == Picture; });
  if (at == FResults.end()) return std::nullopt;
  TDecoded decoded = std::move(at->Decoded);
  FResults.erase(at);
  ++FTaken;
  return decoded;
}

bool TPictureCache::AdoptDecoded() {
  std::optional<TResult> result;
  {
    // The lock covers only the move out of FResults: the worker goes on during the filtering, and
    // a Remove reached from there can lock FMutex itself.
    const std::lock_guard lock(FMutex);
    if (FResults.empty()) return false;
    result.emplace(std::move(FResults.front()));
    FResults.erase(FResults.begin());
  }
  // Still alive: a picture going away drops its results first.
  TXMLPicture* picture = const_cast<TXMLPicture*>(result->Picture);
  TDecoded& d = result->Decoded;
  if (picture->AdoptAhead(d.File, std::move(d.Picture), d.Stamp)) {
    ++FTaken;
    Place(picture);
  }
  // True even when the picture refused the result: one was consumed, and more may wait.
  return true;
}

void TPictureCache::Place(TXMLPicture* Picture) {
  const std::size_t rank = Rank(Picture), bytes = Picture->DecodedBytes();
  std::size_t total = Bytes() + bytes;
  // The entries of a later rank, from the back, make room; none of an earlier one.
  for (auto it = FEntries.end(); total > FBudget && it != FEntries.begin();) {
    --it;
    // Skips on instead of stopping, because Use puts entries at the front whatever their rank.
    // With a budget of 128, entries of 100 (rank 0) and 20 (rank 2) and a newcomer of 25 (rank 1),
    // the 20 goes and 125 remain.
    if (Rank(it->Picture) <= rank) continue;
    TXMLPicture* out = it->Picture;
    total -= it->Bytes;
    it = FEntries.erase(it);
    out->Release();
  }
  if (total > FBudget) {
    Picture->Release();
    return;
  }
  // Goes in behind its equals and before the first later rank, keeping the order in which Use
  // evicts from the back.
  const auto before = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return Rank(e.Picture) > rank; });
  FEntries.insert(before, {Picture, bytes});
  Picture->FCacheKnows = true;
}

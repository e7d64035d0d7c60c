#pragma once
// The pictures kept decoded: the ones prepared last, within a byte budget.
//
// A picture enters when it is prepared for drawing and is moved to the front each time it is
// drawn. When the decoded bytes of all entries pass the budget, the entries used longest ago are
// released (bitmaps and texture freed, the file found kept), but never the one just used, so a
// picture larger than the whole budget is still shown. Releasing deletes textures: it happens
// while a picture is prepared, when the view's rendering context is current.
//
// The pictures the user may look at next are decoded ahead on a worker thread (Foresee), which
// reads and decodes their files and nothing else; the decoded pictures wait until the main
// thread takes them (AdoptDecoded: filters, texture). A picture decoded ahead enters the cache
// only where it fits beside the pictures shown and those more likely to be drawn, which it never
// pushes out. A picture released, loaded anew or destroyed drops what was asked or decoded for it;
// a decode ahead is taken only while the picture still names the file and the file is the one
// that was read (its stamp), else it is decoded again when drawn.
//
// Everything but the worker runs on the main thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/PictureFile.h"

class TXMLPicture;

class TPictureCache {
public:
  static TPictureCache& Instance();

  // Picture is the one used last, now taking Bytes; the budget is then enforced.
  void Use(TXMLPicture* Picture, std::size_t Bytes);
  // Forgets the picture (it is released or going away) and whatever was asked or decoded ahead
  // for it; nothing when it is not held.
  void Remove(const TXMLPicture* Picture);
  bool Holds(const TXMLPicture* Picture) const;

  std::size_t Count() const { return FEntries.size(); }
  std::size_t Bytes() const;
  std::size_t Budget() const { return FBudget; }
  // A new budget, enforced at the next Use.
  void SetBudget(std::size_t Bytes) { FBudget = Bytes; }

  // About two X-rays, a photo and their textures.
  static constexpr std::size_t DefaultBudget = std::size_t(128) << 20;

  // --- Decoding ahead ------------------------------------------------------------------------

  // Shown: the pictures drawn now. Ahead: those that may be drawn next, the likeliest first. Each
  // of Ahead with a file found and not decoded is asked of the worker, as far as the budget holds
  // it beside Shown and the ones before it in Ahead (by their decoded bytes, or those their size
  // gives); what was asked before and is no longer wanted is dropped unless it is being decoded.
  // The entries held are ordered for the budget: the ones neither shown nor ahead go first (the
  // one used longest ago first), then those of Ahead from the last.
  void Foresee(const std::vector<TXMLPicture*>& Shown, const std::vector<TXMLPicture*>& Ahead);
  // Hands one picture decoded ahead to its picture, which filters it and makes its texture (the
  // view's rendering context current), and keeps it in the cache where it fits. False when none
  // was waiting.
  bool AdoptDecoded();
  // True while a picture asked ahead is waiting to be decoded, decoded, or waiting for AdoptDecoded.
  bool DecodingAhead() const;
  // Pictures decoded ahead and taken, by AdoptDecoded or by a drawing, since the start.
  std::size_t TakenAhead() const { return FTaken; }
  // Decoded ahead and waiting to be taken.
  std::size_t DecodedWaiting() const;
  // While held, the worker begins no decode (it ends the one it is on): what is asked stays asked.
  void HoldAhead(bool On);

  // A picture decoded ahead, with the file it was read from and that file's stamp then.
  struct TDecoded {
    std::string File;
    TDecodedPicture Picture;
    TFileStamp Stamp;
  };
  // For a drawing of Picture: its picture decoded ahead when one waits, or is being decoded (then
  // waited for: that picture only); one asked and not begun is dropped, the caller decodes it.
  std::optional<TDecoded> TakeDecoded(const TXMLPicture* Picture);

private:
  TPictureCache() = default;
  struct TEntry {
    TXMLPicture* Picture;
    std::size_t Bytes;
  };
  struct TRequest {
    const TXMLPicture* Picture;
    std::string File;
    bool KeepGrey;
  };
  struct TResult {
    const TXMLPicture* Picture;
    TDecoded Decoded;
  };
  void Unlist(const TXMLPicture* Picture);
  // Where the picture stands for the budget: 0 shown, 1 + its place in Ahead, or past them all.
  std::size_t Rank(const TXMLPicture* Picture) const;
  // Keeps the picture decoded ahead where it fits without pushing out any of a rank before it;
  // else releases it.
  void Place(TXMLPicture* Picture);
  // Asked, being decoded or decoded and waiting (the lock held).
  bool Pending(const TXMLPicture* Picture) const;
  void Work();

  std::list<TEntry> FEntries;  // the one used last first
  std::size_t FBudget = DefaultBudget;
  std::vector<const TXMLPicture*> FShown, FAhead;  // the last Foresee's
  // The pictures whose decode ahead failed: drawing them says why.
  std::vector<const TXMLPicture*> FFailed;
  std::size_t FTaken = 0;

  // Shared with the worker.
  mutable std::mutex FMutex;
  std::condition_variable FWake, FDone;
  std::deque<TRequest> FQueue;
  const TXMLPicture* FWorking = nullptr;
  bool FWorkingDropped = false, FHeld = false;
  std::vector<TResult> FResults;
  std::vector<const TXMLPicture*> FFailedNow;  // failed, not yet seen by the main thread
  std::thread FWorker;  // started at the first request; never joined (the cache outlives main)
};

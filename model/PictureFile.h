#pragma once
// Reading and writing picture files as 32-bit bitmaps: BMP by our own reader, JPEG through
// libjpeg. Nothing of libjpeg shows here.
//
// Every reader decodes into a fresh bitmap and hands it over only when the whole picture was read,
// so a failure never leaves a partly filled bitmap behind.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "model/Bitmap32.h"
#include "model/Bitmap8.h"

// The largest picture a reader accepts, in pixels (a header beyond it is taken as corrupt).
constexpr std::uint64_t MaxPicturePixels = std::uint64_t(1) << 27;

// The picture in a file: data starting with "BM" is read as BMP, any other as JPEG.
// Raises EFileError naming the file when it cannot be read, is truncated or corrupt, or has a
// format the readers do not handle.
TBitmap32 ReadPictureFile(const std::string& FileName);

// A BMP image in memory: file header of 14 bytes, information header of at least 40 bytes,
// uncompressed rows, bottom-up or top-down (negative height): 24- or 32-bit pixels, or 1-, 4- or
// 8-bit indices into the colour table (scanned X-rays are often 8-bit grey). 32-bit pixels get
// alpha 255 (the fourth byte is reserved in this format); an index beyond the table is black.
// Raises EFileError (Source names the data in the message) on anything else, run-length
// compressed pictures among them, or on data that ends early.
TBitmap32 DecodeBmp(std::span<const std::uint8_t> Data, const std::string& Source);

// A JPEG image in memory, colour or grey, every pixel opaque. Raises EFileError on corrupt or
// truncated data (libjpeg's premature-end and corrupt-data warnings count as errors).
TBitmap32 DecodeJpeg(std::span<const std::uint8_t> Data, const std::string& Source);

// A decoded picture: either a greyscale one with one byte a pixel (Grey) or a colour one (Colour);
// the other bitmap is empty.
struct TDecodedPicture {
  TBitmap32 Colour;
  TBitmap8 Grey;
  bool IsGrey() const { return !Grey.Empty(); }
  int Width() const { return IsGrey() ? Grey.Width() : Colour.Width(); }
  int Height() const { return IsGrey() ? Grey.Height() : Colour.Height(); }
};

// Which file a path names and in which state: a file replaced, rewritten, truncated or deleted
// gives another stamp (also one rewritten to the same size with its old time put back, by its
// change time, which no writer sets; or renamed over the path with its old time kept).
struct TFileStamp {
  bool Exists = false;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::uint64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  std::int64_t ChangedNs = 0;
  // Taken within the file system's time step of the file's last change, when a rewrite in the
  // same step leaves every field above as it was ("racy", as version control says). A stamp of
  // the bytes read then keeps their digest in Content, by which the file is checked instead.
  bool Racy = false;
  std::uint64_t Content = 0;
  // The same file in the same state by the fields from Exists to ChangedNs.
  bool operator==(const TFileStamp& Other) const;
  // The same file with the same bytes as far as a write shows: the change time is left out, since
  // a chmod, a new link or a backup's flags move it without writing a byte.
  bool SameWrite(const TFileStamp& Other) const;
};

// One stat of the path; Exists false when there is nothing to stat.
TFileStamp FileStampOf(const std::string& FileName);
// True when a stamp taken at TakenNs (real time, ns since 1970) of a file with those times may
// miss a change still to come: its last modification or change is not older than TakenNs by the
// file system's time step, 2 s where both times are whole seconds (FAT, ext2 with small inodes,
// some shares), else two steps of the clock the kernel stamps files with.
bool IsRacyFileTime(std::int64_t ModifiedNs, std::int64_t ChangedNs, std::int64_t TakenNs);
// True when FileName is still the file Stamp (of ReadPictureFile) was taken of: by the stamp's
// fields, and for a racy stamp by its content too. A racy stamp whose file has since aged past
// the time step becomes a plain one.
bool FileStillMatches(const std::string& FileName, TFileStamp& Stamp);

// As ReadPictureFile; with KeepGrey a picture whose pixels are all grey (a greyscale JPEG, or a
// colour JPEG or BMP with red = green = blue everywhere, an 8-bit BMP with a grey colour table
// among them) comes as Grey, else as Colour. The pixels are the same as ReadPictureFile's, to the
// bit. Stamp, when given, gets the stamp of the file as it was read (taken from the open file).
TDecodedPicture ReadPictureFile(const std::string& FileName, bool KeepGrey, TFileStamp* Stamp = nullptr);
TDecodedPicture DecodePicture(std::span<const std::uint8_t> Data, const std::string& Source, bool KeepGrey);

struct TPictureSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TPictureSize&) const = default;
};

// The picture's size from the file's header, without decoding its pixels. Raises EFileError
// as ReadPictureFile does for a file it cannot read, a header it would refuse, or BMP pixel data
// shorter than the header announces (a JPEG's pixel data is only checked by decoding it).
TPictureSize ReadPictureSize(const std::string& FileName);

// The bitmap as a 32-bit bottom-up BMP file with the given resolution in pixels per metre.
// Raises EFileError when the file cannot be written.
void WriteBmpFile(const TBitmap32& Bitmap, const std::string& FileName, std::int32_t PixelsPerMetreX = 0,
                  std::int32_t PixelsPerMetreY = 0);

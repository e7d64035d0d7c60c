#include "model/PictureFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <functional>
#include <string_view>
#include <array>
#include <bit>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <jerror.h>
#include <jpeglib.h>

#include "model/AtomicFile.h"
#include "model/DefaultInitAllocator.h"
#include "model/Errors.h"

namespace {

[[noreturn]] void Fail(const std::string& source, const std::string& what) {
  throw EFileError("The picture \"" + source + "\" cannot be read: " + what);
}

std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) { return std::int32_t(U32(p)); }

void PutU16(std::string& out, std::uint16_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8);
}
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

// Rows of pixels into a decoded picture, kept grey while every pixel written is grey.
class TRowWriter {
public:
  // Nothing that needs a destructor: the JPEG reader's error jump may pass over one.
  TRowWriter(TDecodedPicture& Out, bool KeepGrey) : FOut(Out), FGrey(KeepGrey) {}
  // Sizes the picture (may raise std::bad_alloc).
  void Start(int Width, int Height) {
    FWidth = Width;
    FHeight = Height;
    if (FGrey) FOut.Grey.Allocate(Width, Height);
    else FOut.Colour.Allocate(Width, Height);
  }

  // Row Y from pixels Step bytes apart, red at byte R, green at 1, blue at byte B.
  void Row(int Y, const std::uint8_t* S, int Step, int R, int B) {
    if (FGrey) {
      std::uint8_t* g = FOut.Grey.ScanLine(Y);
      const std::uint8_t* p = S;
      int x = 0;
      for (; x < FWidth && p[0] == p[1] && p[1] == p[2]; ++x, p += Step) g[x] = p[1];
      if (x == FWidth) return;
      Promote();
    }
    TColor32* line = FOut.Colour.ScanLine(Y);
    for (int x = 0; x < FWidth; ++x, S += Step) line[x] = Color32(S[R], S[1], S[B]);
  }

private:
  // The first colour pixel: what was written so far becomes colour.
  void Promote() {
    TBitmap32 colour;
    colour.Allocate(FWidth, FHeight);
    const std::uint8_t* g = FOut.Grey.Pixels().data();
    TColor32* c = colour.ScanLine(0);
    for (std::size_t i = 0, n = FOut.Grey.Pixels().size(); i < n; ++i) c[i] = Color32(g[i], g[i], g[i]);
    FOut.Colour = std::move(colour);
    FOut.Grey = TBitmap8();
    FGrey = false;
  }

  TDecodedPicture& FOut;
  int FWidth = 0;
  int FHeight = 0;
  bool FGrey;
};

struct TBmpHeader {
  std::uint32_t OffBits = 0;
  std::int32_t Width = 0;
  std::int64_t Height = 0;
  bool TopDown = false;
  int BitCount = 0;
  std::uint64_t Stride = 0;
  // The colour table of 1-, 4- and 8-bit pictures: where it starts and how many entries.
  std::uint32_t PaletteOffset = 0;
  std::uint32_t PaletteCount = 0;
};

constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;

// The header of a BMP whose data (or file) is Size bytes long; d holds at least its first
// min(Size, 66) bytes.
TBmpHeader ParseBmpHeader(const std::uint8_t* d, std::uint64_t Size, const std::string& Source) {
  if (Size < kFileHeaderSize + kInfoHeaderSize) Fail(Source, "the BMP header is incomplete");
  if (d[0] != 'B' || d[1] != 'M') Fail(Source, "it is not a BMP file");
  const std::uint32_t offBits = U32(d + 10);
  const std::uint32_t infoSize = U32(d + 14);
  const std::int32_t width = I32(d + 18);
  const std::int32_t rawHeight = I32(d + 22);
  const std::uint16_t bitCount = U16(d + 28);
  const std::uint32_t compression = U32(d + 30);
  const std::uint32_t colorsUsed = U32(d + 46);
  if (infoSize < kInfoHeaderSize) Fail(Source, "the BMP information header is not supported");
  const bool indexed = bitCount == 1 || bitCount == 4 || bitCount == 8;
  if (!indexed && bitCount != 24 && bitCount != 32)
    Fail(Source, "BMP pictures with " + std::to_string(bitCount) + " bits per pixel are not supported");
  if (compression == kBiRle8 || compression == kBiRle4)
    Fail(Source, "run-length compressed BMP pictures are not supported (save it uncompressed or as JPEG)");
  if (!(compression == kBiRgb || (compression == kBiBitfields && bitCount == 32)))
    Fail(Source, "compressed BMP pictures are not supported");
  if (compression == kBiBitfields) {
    if (Size < kFileHeaderSize + kInfoHeaderSize + 12) Fail(Source, "the BMP header is incomplete");
    if (U32(d + 54) != 0xFF0000 || U32(d + 58) != 0xFF00 || U32(d + 62) != 0xFF)
      Fail(Source, "the BMP colour masks are not supported");
  }
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) Fail(Source, "the BMP size is not valid");
  TBmpHeader h;
  h.TopDown = rawHeight < 0;
  h.Height = h.TopDown ? -std::int64_t(rawHeight) : rawHeight;
  h.Width = width;
  if (std::uint64_t(width) * std::uint64_t(h.Height) > MaxPicturePixels)
    Fail(Source, "the BMP size is not plausible");
  if (offBits < kFileHeaderSize + kInfoHeaderSize) Fail(Source, "the BMP pixel offset is not valid");
  h.OffBits = offBits;
  h.BitCount = bitCount;
  if (indexed) {
    // The table lies between the headers and the pixels; a writer that leaves out unused
    // entries without saying so in the header still gives the ones the pixels use.
    const std::uint64_t start = kFileHeaderSize + std::uint64_t(infoSize);
    const std::uint64_t most = std::uint64_t(1) << bitCount;
    std::uint64_t count = colorsUsed == 0 ? most : std::min<std::uint64_t>(colorsUsed, most);
    if (offBits > start) count = std::min<std::uint64_t>(count, (offBits - start) / 4);
    else count = 0;
    if (count == 0) Fail(Source, "the BMP colour table is missing");
    h.PaletteOffset = std::uint32_t(start);
    h.PaletteCount = std::uint32_t(count);
  }
  h.Stride = (std::uint64_t(width) * bitCount + 31) / 32 * 4;
  // The last row's padding may be missing in files of some writers; its pixels may not.
  const std::uint64_t needed =
      offBits + h.Stride * std::uint64_t(h.Height - 1) + (std::uint64_t(width) * bitCount + 7) / 8;
  if (needed > Size) Fail(Source, "the BMP pixel data ends early");
  return h;
}

void DecodeBmpInto(std::span<const std::uint8_t> Data, const std::string& Source, TDecodedPicture& Out,
                   bool KeepGrey) {
  const TBmpHeader h = ParseBmpHeader(Data.data(), Data.size(), Source);
  TRowWriter writer(Out, KeepGrey);
  writer.Start(h.Width, int(h.Height));
  if (h.BitCount >= 24) {
    for (std::int64_t row = 0; row < h.Height; ++row) {
      const std::uint8_t* s = Data.data() + h.OffBits + h.Stride * std::uint64_t(row);
      writer.Row(int(h.TopDown ? row : h.Height - 1 - row), s, h.BitCount / 8, 2, 0);
    }
    return;
  }
  // Indexed rows go through the table into blue, green, red triples; the writer keeps them grey
  // when the table's colours that are used are grey.
  std::array<std::uint8_t, 256 * 3> palette{};  // entries beyond the table stay black
  for (std::uint32_t i = 0; i < h.PaletteCount; ++i)
    std::copy_n(Data.data() + h.PaletteOffset + 4 * std::size_t(i), 3, palette.data() + 3 * i);
  std::vector<std::uint8_t> triples(std::size_t(h.Width) * 3);
  const int bits = h.BitCount;
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (std::int64_t row = 0; row < h.Height; ++row) {
    const std::uint8_t* s = Data.data() + h.OffBits + h.Stride * std::uint64_t(row);
    std::uint8_t* t = triples.data();
    for (int x = 0; x < h.Width; ++x, t += 3) {
      // The leftmost pixel sits in the highest bits of its byte.
      const int shift = 8 - bits * (x % perByte + 1);
      const unsigned index = (unsigned(s[x / perByte]) >> shift) & mask;
      std::copy_n(palette.data() + 3 * index, 3, t);
    }
    writer.Row(int(h.TopDown ? row : h.Height - 1 - row), triples.data(), 3, 2, 0);
  }
}

// --- JPEG -------------------------------------------------------------------------------------

// libjpeg's own error handler ends the process; ours jumps back into RunJpegDecompressor. The
// jump passes only through libjpeg's C frames and the work's, which keep no C++ objects that own
// anything across it, so nothing is skipped that would need a destructor.
struct JpegErrorManager {
  jpeg_error_mgr Public;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  std::longjmp(err->Jump, 1);
}

// Warnings that mean the picture came out wrong (data missing or garbled) end the decoding;
// the others (extraneous bytes between markers, an unknown JFIF revision) leave a good picture.
void JpegEmitMessage(j_common_ptr cinfo, int msgLevel) {
  if (msgLevel >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
      JpegErrorExit(cinfo);
    default:
      cinfo->err->num_warnings++;
  }
}

void JpegOutputMessage(j_common_ptr) {}

// After jpeg_read_header: false with Message set when the picture is one the readers refuse.
bool JpegHeaderAccepted(const jpeg_decompress_struct& cinfo, char* message) {
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    std::strcpy(message, "CMYK JPEG pictures are not supported");
    return false;
  }
  const std::uint64_t pixels = std::uint64_t(cinfo.image_width) * cinfo.image_height;
  if (pixels == 0 || pixels > MaxPicturePixels) {
    std::strcpy(message, "the picture size is not plausible");
    return false;
  }
  return true;
}

// The one set-up of a JPEG reading: a decompressor whose source SetSource gives, its header read
// and accepted, then Work on it, libjpeg's errors jumping back here. False with Message set when
// libjpeg raised an error or a refusing warning, the header was refused, or Work answered false
// (having set Message). The decompressor is destroyed on every way out.
template <class TSetSource, class TWork>
bool RunJpegDecompressor(const TSetSource& SetSource, const TWork& Work, char* message) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  cinfo.err = jpeg_std_error(&err.Public);
  err.Public.error_exit = JpegErrorExit;
  err.Public.emit_message = JpegEmitMessage;
  err.Public.output_message = JpegOutputMessage;
  err.Message[0] = '\0';
  if (setjmp(err.Jump)) {
    std::strcpy(message, err.Message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  SetSource(cinfo);
  jpeg_read_header(&cinfo, TRUE);
  const bool ok = JpegHeaderAccepted(cinfo, message) && Work(cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

static_assert(std::endian::native == std::endian::little, "JCS_EXT_BGRA bytes are 0xAARRGGBB values");

// Decodes into Out; false with Message set on failure (Out is then to be discarded).
bool DecodeJpegInto(const std::uint8_t* data, std::size_t size, TDecodedPicture* out, bool keepGrey,
                    char* message) {
  TRowWriter writer(*out, keepGrey);
  const auto source = [&](jpeg_decompress_struct& cinfo) {
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  };
  return RunJpegDecompressor(source, [&](jpeg_decompress_struct& cinfo) {
    // A grey file decodes straight to one byte a pixel: libjpeg's RGB of it repeats that byte.
    const bool direct = keepGrey && cinfo.jpeg_color_space == JCS_GRAYSCALE;
    // Without grey to keep, the rows come as our 0xAARRGGBB values (blue's byte first in memory,
    // alpha 255) straight into the bitmap: the same colour conversion as RGB, without a copy.
    const bool colour = !keepGrey;
    cinfo.out_color_space = direct ? JCS_GRAYSCALE : colour ? JCS_EXT_BGRA : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const std::uint64_t pixels = std::uint64_t(cinfo.output_width) * cinfo.output_height;
    if (pixels == 0 || pixels > MaxPicturePixels || cinfo.output_components != (direct ? 1 : colour ? 4 : 3)) {
      std::strcpy(message, "the picture size is not plausible");
      return false;
    }
    try {
      writer.Start(int(cinfo.output_width), int(cinfo.output_height));
    } catch (const std::bad_alloc&) {
      std::strcpy(message, "not enough memory for the picture");
      return false;
    }
    JSAMPARRAY row = direct || colour ? nullptr
                            : (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                         cinfo.output_width * 3, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
      const int y = int(cinfo.output_scanline);
      JSAMPROW target = direct   ? out->Grey.ScanLine(y)
                        : colour ? reinterpret_cast<JSAMPROW>(out->Colour.ScanLine(y))
                                 : row[0];
      if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
        std::strcpy(message, "the picture data ends early");
        return false;
      }
      if (direct || colour) continue;
      try {
        writer.Row(y, row[0], 3, 0, 2);
      } catch (const std::bad_alloc&) {
        std::strcpy(message, "not enough memory for the picture");
        return false;
      }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
  }, message);
}

// The size in a JPEG file's header, read from the open file without decoding the pixels.
bool JpegSizeFromFile(std::FILE* file, TPictureSize* size, char* message) {
  return RunJpegDecompressor([&](jpeg_decompress_struct& cinfo) { jpeg_stdio_src(&cinfo, file); },
                             [&](jpeg_decompress_struct& cinfo) {
                               *size = {int(cinfo.image_width), int(cinfo.image_height)};
                               return true;
                             },
                             message);
}

}  // namespace

TBitmap32 DecodeBmp(std::span<const std::uint8_t> Data, const std::string& Source) {
  TDecodedPicture picture;
  DecodeBmpInto(Data, Source, picture, false);
  return std::move(picture.Colour);
}

TBitmap32 DecodeJpeg(std::span<const std::uint8_t> Data, const std::string& Source) {
  if (Data.empty()) Fail(Source, "the file is empty");
  TDecodedPicture picture;
  char message[JMSG_LENGTH_MAX] = "";
  if (!DecodeJpegInto(Data.data(), Data.size(), &picture, false, message)) Fail(Source, message);
  return std::move(picture.Colour);
}

TDecodedPicture DecodePicture(std::span<const std::uint8_t> Data, const std::string& Source, bool KeepGrey) {
  TDecodedPicture picture;
  if (Data.size() >= 2 && Data[0] == 'B' && Data[1] == 'M') {
    DecodeBmpInto(Data, Source, picture, KeepGrey);
    return picture;
  }
  if (Data.empty()) Fail(Source, "the file is empty");
  char message[JMSG_LENGTH_MAX] = "";
  if (!DecodeJpegInto(Data.data(), Data.size(), &picture, KeepGrey, message)) Fail(Source, message);
  return picture;
}

namespace {

// Raises for a folder or a device; Size gets the file's length (0 when it cannot be read).
void CheckPlainFile(const std::string& FileName, std::uint64_t* Size) {
  struct stat status {};
  if (stat(FileName.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    Fail(FileName, S_ISDIR(status.st_mode) ? "it is a folder, not a file" : "it is not a plain file");
  if (Size) *Size = std::uint64_t(status.st_size);
}

std::int64_t Nanoseconds(const struct timespec& T) { return std::int64_t(T.tv_sec) * 1000000000 + T.tv_nsec; }

std::int64_t NowNs() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

TFileStamp StampOf(const struct stat& Status, std::int64_t TakenNs) {
  TFileStamp stamp;
  stamp.Exists = true;
  stamp.Device = std::uint64_t(Status.st_dev);
  stamp.Inode = std::uint64_t(Status.st_ino);
  stamp.Size = std::uint64_t(Status.st_size);
  stamp.ModifiedNs = Nanoseconds(Status.st_mtim);
  stamp.ChangedNs = Nanoseconds(Status.st_ctim);
  stamp.Racy = IsRacyFileTime(stamp.ModifiedNs, stamp.ChangedNs, TakenNs);
  return stamp;
}

using TFileBytes = std::vector<std::uint8_t, TDefaultInitAllocator<std::uint8_t>>;

std::uint64_t Digest(const TFileBytes& Data) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size()));
}

// The bytes of a plain file, with the stat of the open file taken at TakenNs; an error number
// (0 when read). Opened without blocking: a FIFO put at the name since a check would hold the open.
int ReadFileBytes(const std::string& FileName, TFileBytes& Data, TFileStamp& Stamp) {
  const std::int64_t taken = NowNs();
  const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno ? errno : EIO;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return EINVAL;
  }
  // In one read: a picture file is megabytes. Left unset: the read fills it.
  try {
    Data.resize(static_cast<std::size_t>(status.st_size));
  } catch (const std::bad_alloc&) {
    close(fd);
    return ENOMEM;
  }
  std::size_t done = 0;
  while (done < Data.size()) {
    const ssize_t n = read(fd, Data.data() + done, Data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  close(fd);
  // A file cut while it was read ends early like a truncated one.
  Data.resize(done);
  Stamp = StampOf(status, taken);
  if (Stamp.Racy) Stamp.Content = Digest(Data);
  return 0;
}

}  // namespace

bool TFileStamp::operator==(const TFileStamp& Other) const { return SameWrite(Other) && ChangedNs == Other.ChangedNs; }

bool TFileStamp::SameWrite(const TFileStamp& Other) const {
  return Exists == Other.Exists && Device == Other.Device && Inode == Other.Inode && Size == Other.Size &&
         ModifiedNs == Other.ModifiedNs;
}

bool IsRacyFileTime(std::int64_t ModifiedNs, std::int64_t ChangedNs, std::int64_t TakenNs) {
  constexpr std::int64_t second = 1000000000;
  // Files are stamped from the coarse clock, which moves in ticks.
  static const std::int64_t ticks = [] {
    struct timespec tick {};
    clock_getres(CLOCK_REALTIME_COARSE, &tick);
    return std::max<std::int64_t>(2 * Nanoseconds(tick), 2000000);
  }();
  const bool wholeSeconds = ModifiedNs % second == 0 && ChangedNs % second == 0;
  return TakenNs - std::max(ModifiedNs, ChangedNs) < (wholeSeconds ? 2 * second : ticks);
}

TFileStamp FileStampOf(const std::string& FileName) {
  const std::int64_t taken = NowNs();
  struct stat status {};
  if (stat(FileName.c_str(), &status) != 0) return {};
  return StampOf(status, taken);
}

bool FileStillMatches(const std::string& FileName, TFileStamp& Stamp) {
  const TFileStamp now = FileStampOf(FileName);
  if (now != Stamp) return false;
  if (!Stamp.Racy) return true;
  TFileBytes data;
  TFileStamp read;
  if (ReadFileBytes(FileName, data, read) != 0 || read != Stamp || Digest(data) != Stamp.Content) return false;
  if (!now.Racy) Stamp.Racy = false;  // a later change shows in the times
  return true;
}

TDecodedPicture ReadPictureFile(const std::string& FileName, bool KeepGrey, TFileStamp* Stamp) {
  CheckPlainFile(FileName, nullptr);
  TFileBytes data;
  TFileStamp stamp;
  switch (ReadFileBytes(FileName, data, stamp)) {
    case 0: break;
    case ENOENT: Fail(FileName, "the file is not there (moved or deleted)");
    case EINVAL: Fail(FileName, "it is not a plain file");
    case ENOMEM: Fail(FileName, "not enough memory for the file");
    default: Fail(FileName, "the file cannot be opened");
  }
  if (Stamp) *Stamp = stamp;
  return DecodePicture(data, FileName, KeepGrey);
}

TBitmap32 ReadPictureFile(const std::string& FileName) { return std::move(ReadPictureFile(FileName, false).Colour); }

TPictureSize ReadPictureSize(const std::string& FileName) {
  std::uint64_t fileSize = 0;
  CheckPlainFile(FileName, &fileSize);
  std::FILE* file = std::fopen(FileName.c_str(), "rb");
  if (!file) Fail(FileName, "the file cannot be opened");
  std::uint8_t head[kFileHeaderSize + kInfoHeaderSize + 12] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, file);
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') {
    std::fclose(file);
    const TBmpHeader h = ParseBmpHeader(head, std::max<std::uint64_t>(fileSize, n), FileName);
    return {h.Width, int(h.Height)};
  }
  if (n == 0) {
    std::fclose(file);
    Fail(FileName, "the file is empty");
  }
  std::rewind(file);
  TPictureSize size;
  char message[JMSG_LENGTH_MAX] = "";
  const bool ok = JpegSizeFromFile(file, &size, message);
  std::fclose(file);
  if (!ok) Fail(FileName, message);
  return size;
}

void WriteBmpFile(const TBitmap32& Bitmap, const std::string& FileName, std::int32_t PixelsPerMetreX,
                  std::int32_t PixelsPerMetreY) {
  const std::uint32_t imageSize = std::uint32_t(Bitmap.Width()) * std::uint32_t(Bitmap.Height()) * 4;
  const std::uint32_t offBits = kFileHeaderSize + kInfoHeaderSize;
  std::string out;
  out.reserve(offBits + imageSize);
  out += "BM";
  PutU32(out, offBits + imageSize);
  PutU32(out, 0);
  PutU32(out, offBits);
  PutU32(out, kInfoHeaderSize);
  PutU32(out, std::uint32_t(Bitmap.Width()));
  PutU32(out, std::uint32_t(Bitmap.Height()));
  PutU16(out, 1);
  PutU16(out, 32);
  PutU32(out, kBiRgb);
  PutU32(out, imageSize);
  PutU32(out, std::uint32_t(PixelsPerMetreX));
  PutU32(out, std::uint32_t(PixelsPerMetreY));
  PutU32(out, 0);
  PutU32(out, 0);
  for (int y = Bitmap.Height() - 1; y >= 0; --y) {
    const TColor32* line = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x) PutU32(out, line[x]);
  }
  WriteFileAtomically(FileName, out);
}

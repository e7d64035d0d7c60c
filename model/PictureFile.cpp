#include "model/PictureFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/stat.h>

#include <jerror.h>
#include <jpeglib.h>

#include "model/AtomicFile.h"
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

// --- JPEG -------------------------------------------------------------------------------------

// libjpeg's own error handler ends the process; ours jumps back into DecodeJpegInto. The jump
// passes only through libjpeg's C frames, and DecodeJpegInto keeps no C++ objects that own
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

// Decodes into Out; false with Message set on failure (Out is then to be discarded).
bool DecodeJpegInto(const std::uint8_t* data, std::size_t size, TBitmap32* out, char* message) {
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
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    std::strcpy(message, "CMYK JPEG pictures are not supported");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const std::uint64_t pixels = std::uint64_t(cinfo.output_width) * cinfo.output_height;
  if (pixels == 0 || pixels > MaxPicturePixels || cinfo.output_components != 3) {
    std::strcpy(message, "the picture size is not plausible");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const int width = int(cinfo.output_width);
  try {
    out->SetSize(width, int(cinfo.output_height));
  } catch (const std::bad_alloc&) {
    std::strcpy(message, "not enough memory for the picture");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * 3, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = int(cinfo.output_scanline);
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1) {
      std::strcpy(message, "the picture data ends early");
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    TColor32* line = out->ScanLine(y);
    const JSAMPLE* s = row[0];
    for (int x = 0; x < width; ++x, s += 3) line[x] = Color32(s[0], s[1], s[2]);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

TBitmap32 DecodeBmp(std::span<const std::uint8_t> Data, const std::string& Source) {
  if (Data.size() < kFileHeaderSize + kInfoHeaderSize) Fail(Source, "the BMP header is incomplete");
  const std::uint8_t* d = Data.data();
  if (d[0] != 'B' || d[1] != 'M') Fail(Source, "it is not a BMP file");
  const std::uint32_t offBits = U32(d + 10);
  const std::uint32_t infoSize = U32(d + 14);
  const std::int32_t width = I32(d + 18);
  const std::int32_t rawHeight = I32(d + 22);
  const std::uint16_t bitCount = U16(d + 28);
  const std::uint32_t compression = U32(d + 30);
  if (infoSize < kInfoHeaderSize) Fail(Source, "the BMP information header is not supported");
  if (bitCount != 24 && bitCount != 32)
    Fail(Source, "BMP pictures with " + std::to_string(bitCount) + " bits per pixel are not supported");
  if (!(compression == kBiRgb || (compression == kBiBitfields && bitCount == 32)))
    Fail(Source, "compressed BMP pictures are not supported");
  if (compression == kBiBitfields) {
    if (Data.size() < kFileHeaderSize + kInfoHeaderSize + 12) Fail(Source, "the BMP header is incomplete");
    if (U32(d + 54) != 0xFF0000 || U32(d + 58) != 0xFF00 || U32(d + 62) != 0xFF)
      Fail(Source, "the BMP colour masks are not supported");
  }
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) Fail(Source, "the BMP size is not valid");
  const bool topDown = rawHeight < 0;
  const std::int64_t height = topDown ? -std::int64_t(rawHeight) : rawHeight;
  if (std::uint64_t(width) * std::uint64_t(height) > MaxPicturePixels)
    Fail(Source, "the BMP size is not plausible");
  if (offBits < kFileHeaderSize + kInfoHeaderSize) Fail(Source, "the BMP pixel offset is not valid");

  const std::size_t bytesPerPixel = bitCount / 8;
  const std::uint64_t stride = (std::uint64_t(width) * bitCount + 31) / 32 * 4;
  // The last row's padding may be missing in files of some writers; its pixels may not.
  const std::uint64_t needed = offBits + stride * std::uint64_t(height - 1) + std::uint64_t(width) * bytesPerPixel;
  if (needed > Data.size()) Fail(Source, "the BMP pixel data ends early");

  TBitmap32 bmp(width, int(height));
  for (std::int64_t row = 0; row < height; ++row) {
    const std::uint8_t* s = d + offBits + stride * std::uint64_t(row);
    TColor32* line = bmp.ScanLine(int(topDown ? row : height - 1 - row));
    for (std::int32_t x = 0; x < width; ++x, s += bytesPerPixel) line[x] = Color32(s[2], s[1], s[0]);
  }
  return bmp;
}

TBitmap32 DecodeJpeg(std::span<const std::uint8_t> Data, const std::string& Source) {
  if (Data.empty()) Fail(Source, "the file is empty");
  TBitmap32 bmp;
  char message[JMSG_LENGTH_MAX] = "";
  if (!DecodeJpegInto(Data.data(), Data.size(), &bmp, message)) Fail(Source, message);
  return bmp;
}

TBitmap32 ReadPictureFile(const std::string& FileName) {
  struct stat status {};
  if (stat(FileName.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    Fail(FileName, S_ISDIR(status.st_mode) ? "it is a folder, not a file" : "it is not a plain file");
  std::ifstream in(FileName, std::ios::binary);
  if (!in) Fail(FileName, "the file cannot be opened");
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail(FileName, "the file cannot be read");
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, FileName);
  return DecodeJpeg(data, FileName);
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

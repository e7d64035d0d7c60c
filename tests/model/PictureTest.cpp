// Checks the picture node: BMP and JPEG decoding (orientation, colours, corrupt and truncated
// files), the resolution from BMP, JFIF and EXIF headers, the filters' arithmetic and rounding,
// the transparent photo background, loading and the search of moved files, and the texture hooks.

#include "model/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <span>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "model/Environment.h"
#include "model/PictureCache.h"
#include "model/PictureFile.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;

namespace {

// --- Fixture files ----------------------------------------------------------------------------

void Put16(std::string& s, unsigned v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A distinct colour for every pixel, so that orientation and channel order show.
TColor32 Probe(int x, int y) { return Color32(std::uint8_t(10 + 40 * x), std::uint8_t(20 + 50 * y), std::uint8_t(200 - 30 * x)); }

// The file and info headers of an uncompressed BMP whose pixels follow a colour table of
// TableEntries (ColorsUsed 0 states the full table of 2^bits entries).
std::string BmpHeaders(int w, int h, int bits, bool topDown, std::uint32_t TableEntries, std::int32_t ppmX,
                       std::int32_t ppmY, std::uint32_t ColorsUsed) {
  const int stride = (w * bits + 31) / 32 * 4;
  const std::uint32_t offBits = 54 + 4 * TableEntries;
  std::string s = "BM";
  Put32(s, offBits + std::uint32_t(stride * h));
  Put32(s, 0);
  Put32(s, offBits);
  Put32(s, 40);
  Put32(s, std::uint32_t(w));
  Put32(s, std::uint32_t(topDown ? -h : h));
  Put16(s, 1);
  Put16(s, unsigned(bits));
  Put32(s, 0);
  Put32(s, std::uint32_t(stride * h));
  Put32(s, std::uint32_t(ppmX));
  Put32(s, std::uint32_t(ppmY));
  Put32(s, ColorsUsed);
  Put32(s, 0);
  return s;
}

// An uncompressed BMP of the probe pattern (or of Colour when given).
std::string MakeBmp(int w, int h, int bits, bool topDown, std::int32_t ppmX = 0, std::int32_t ppmY = 0) {
  const int stride = (w * bits + 31) / 32 * 4;
  std::string s = BmpHeaders(w, h, bits, topDown, 0, ppmX, ppmY, 0);
  for (int row = 0; row < h; ++row) {
    const int y = topDown ? row : h - 1 - row;
    std::string line;
    for (int x = 0; x < w; ++x) {
      const TColor32 c = Probe(x, y);
      line += char(BlueComponent(c));
      line += char(GreenComponent(c));
      line += char(RedComponent(c));
      if (bits == 32) line += char(0);
    }
    line.resize(std::size_t(stride), '\0');
    s += line;
  }
  return s;
}

std::string BmpOf(const TBitmap32& bmp) {
  const fs::path tmp = fs::temp_directory_path() / ("quarn_bmp_" + std::to_string(::getpid()) + ".bmp");
  WriteBmpFile(bmp, tmp.string());
  std::ifstream in(tmp, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(tmp);
  return s;
}

// Grey noise over a gradient, as 32 bits (red = green = blue) or, with Colour, each channel its
// own noise: texture for the filters, no flat areas.
TBitmap32 Noise(int w, int h, bool Colour, std::uint32_t seed = 7) {
  TBitmap32 bmp(w, h);
  std::uint32_t r = seed;
  auto next = [&] {
    r = r * 1664525u + 1013904223u;
    return std::uint8_t(r >> 24);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int base = (255 * x) / std::max(w - 1, 1) / 2 + (127 * y) / std::max(h - 1, 1) / 2;
      const auto v = [&] { return std::uint8_t(std::clamp(base + next() / 3 - 42, 0, 255)); };
      const std::uint8_t g = v();
      bmp.SetPixel(x, y, Colour ? Color32(g, v(), v()) : Color32(g, g, g));
    }
  return bmp;
}

// Pixel(x, y) encoded as a w x h JPEG: a one-component file with Grey (of the red channel), else
// RGB; Setup adjusts the compressor before it starts, Started writes markers after the start.
template <class TPixel>
std::string EncodeJpeg(int w, int h, bool Grey, TPixel Pixel, const std::function<void(jpeg_compress_struct&)>& Setup,
                       const std::function<void(jpeg_compress_struct&)>& Started = {}) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = Grey ? 1 : 3;
  cinfo.in_color_space = Grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  Setup(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (Started) Started(cinfo);
  std::vector<JSAMPLE> row(std::size_t(w) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = int(cinfo.next_scanline);
    for (int x = 0; x < w; ++x) {
      const TColor32 c = Pixel(x, y);
      if (Grey) {
        row[std::size_t(x)] = RedComponent(c);
      } else {
        row[std::size_t(3 * x)] = RedComponent(c);
        row[std::size_t(3 * x + 1)] = GreenComponent(c);
        row[std::size_t(3 * x + 2)] = BlueComponent(c);
      }
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string s(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return s;
}

// The bitmap as JPEG: a one-component file with Grey (of the red channel), else RGB.
std::string JpegOf(const TBitmap32& bmp, bool Grey, int Quality = 90) {
  return EncodeJpeg(bmp.Width(), bmp.Height(), Grey, [&](int x, int y) { return bmp.Pixel(x, y); },
                    [&](jpeg_compress_struct& c) { jpeg_set_quality(&c, Quality, TRUE); });
}

TBitmap32 Widened(const TBitmap8& grey) {
  TBitmap32 out(grey.Width(), grey.Height());
  for (int y = 0; y < grey.Height(); ++y)
    for (int x = 0; x < grey.Width(); ++x) {
      const std::uint8_t v = grey.Pixel(x, y);
      out.SetPixel(x, y, Color32(v, v, v));
    }
  return out;
}

TBitmap8 Narrowed(const TBitmap32& bmp) {
  TBitmap8 out(bmp.Width(), bmp.Height());
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) out.SetPixel(x, y, GreenComponent(bmp.Pixel(x, y)));
  return out;
}

// The shown picture as 32 bits, however it is kept.
TBitmap32 ShownOf(const IXMLPicture& p) {
  if (p->GetGreyBitmap()) return Widened(*p->GetGreyBitmap());
  return p->GetBitmap() ? *p->GetBitmap() : TBitmap32();
}

// A TIFF structure inside an APP1 "Exif" segment with the resolution tags; Unit < 0 leaves the
// unit tag out.
std::string MakeExif(std::uint32_t xn, std::uint32_t xd, std::uint32_t yn, std::uint32_t yd, int unit) {
  const int entries = unit < 0 ? 2 : 3;
  const std::uint32_t dataOffset = 8 + 2 + 12 * entries + 4;
  std::string t = "II";
  Put16(t, 42);
  Put32(t, 8);
  Put16(t, unsigned(entries));
  auto entry = [&](unsigned tag, unsigned type, std::uint32_t value) {
    Put16(t, tag);
    Put16(t, type);
    Put32(t, 1);
    Put32(t, value);
  };
  entry(0x011A, 5, dataOffset);
  entry(0x011B, 5, dataOffset + 8);
  if (unit >= 0) entry(0x0128, 3, std::uint32_t(unit));
  Put32(t, 0);
  Put32(t, xn);
  Put32(t, xd);
  Put32(t, yn);
  Put32(t, yd);
  return std::string("Exif\0\0", 6) + t;
}

struct JpegOptions {
  bool Jfif = true;
  int Units = 1;
  int XDensity = 72;
  int YDensity = 72;
  std::string Exif;  // APP1 contents; empty for none
  bool Grey = false;
};

// The probe pattern (or a grey ramp) encoded as JPEG at the best quality.
std::string MakeJpeg(int w, int h, const JpegOptions& o = {}) {
  const auto pixel = [&](int x, int y) {
    const std::uint8_t g = std::uint8_t(16 * x + 8 * y);
    return o.Grey ? Color32(g, g, g) : Probe(x, y);
  };
  const auto setup = [&](jpeg_compress_struct& c) {
    jpeg_set_quality(&c, 100, TRUE);
    for (int i = 0; i < c.num_components; ++i)  // no chroma subsampling: colours stay close
      c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    c.write_JFIF_header = o.Jfif ? TRUE : FALSE;
    c.density_unit = UINT8(o.Units);
    c.X_density = UINT16(o.XDensity);
    c.Y_density = UINT16(o.YDensity);
  };
  const auto started = [&](jpeg_compress_struct& c) {
    if (!o.Exif.empty())
      jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(o.Exif.data()), unsigned(o.Exif.size()));
  };
  return EncodeJpeg(w, h, o.Grey, pixel, setup, started);
}

class TestAnalysis : public TXMLNode {
protected:
  void AfterConstruction() override {
    RegisterChildNode<TXMLPicture>("Xray");
    RegisterChildNode<TXMLPicture>("Photo");
    RegisterChildNode<TXMLPicture>("Model");
  }
};

// Counts what the pictures ask of the graphics side.
class FakeTextures : public IPictureTextures {
public:
  unsigned CreateTexture(const TBitmap32& Bitmap) override {
    LastWidth = Bitmap.Width();
    Live.push_back(++Next);
    return Next;
  }
  void DeleteTexture(unsigned id) override { std::erase(Live, id); ++Deleted; }
  unsigned Next = 0;
  int Deleted = 0;
  int LastWidth = 0;
  std::vector<unsigned> Live;
};

class PictureTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "quarn_picture_XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    Dir = templ;
    Doc.LoadFromString(
        "<Lateral><Xray><Filename/><Enlargement>10</Enlargement><ResolutionX>96</ResolutionX>"
        "<ResolutionY>96</ResolutionY><Rotation>0</Rotation><Translation><X>0</X><Y>0</Y></Translation>"
        "</Xray><Photo><Filename/><Enlargement>0</Enlargement><ResolutionX>72</ResolutionX>"
        "<ResolutionY>72</ResolutionY><Rotation>0</Rotation></Photo><Model><Filename/></Model></Lateral>");
    auto root = Doc.GetDocBinding<TestAnalysis>("Lateral");
    Xray = root->FindChild("Xray")->As<TXMLPicture>();
    Photo = root->FindChild("Photo")->As<TXMLPicture>();
    Model = root->FindChild("Model")->As<TXMLPicture>();
  }
  void TearDown() override {
    TXMLPicture::SetTextures(nullptr);
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = Dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  fs::path Dir;
  TXMLDocument Doc;
  IXMLPicture Xray, Photo, Model;
};

void SetFilter(const IXMLPicture& pic, std::string_view name, std::string_view value) {
  pic->EnsureChild("Filters")->SetChildText(name, value);
}

// --- Decoding ---------------------------------------------------------------------------------

struct BmpLayout {
  int W, H, Bits;
  bool TopDown;
};

class BmpDecoding : public ::testing::TestWithParam<BmpLayout> {};

TEST_P(BmpDecoding, KeepsOrientationAndColours) {
  const BmpLayout l = GetParam();
  const std::string bytes = MakeBmp(l.W, l.H, l.Bits, l.TopDown);
  const TBitmap32 bmp = DecodeBmp({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "t.bmp");
  ASSERT_EQ(bmp.Width(), l.W);
  ASSERT_EQ(bmp.Height(), l.H);
  for (int y = 0; y < l.H; ++y)
    for (int x = 0; x < l.W; ++x) EXPECT_EQ(bmp.Pixel(x, y), Probe(x, y)) << x << "," << y;
}

// Width 3 at 24 bits leaves row padding; 32-bit pixels come out opaque although the byte is 0.
INSTANTIATE_TEST_SUITE_P(Layouts, BmpDecoding,
                         ::testing::Values(BmpLayout{3, 2, 24, false}, BmpLayout{3, 2, 24, true},
                                           BmpLayout{4, 3, 32, false}, BmpLayout{2, 4, 32, true},
                                           BmpLayout{1, 1, 24, false}));

TEST(PictureFile, WrittenBmpReadsBack) {
  TBitmap32 bmp(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) bmp.SetPixel(x, y, Probe(x, y));
  const std::string bytes = BmpOf(bmp);
  EXPECT_EQ(DecodeBmp({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "t"), bmp);
}

TEST(PictureFile, RejectsBadBmpWithClearError) {
  const std::string good = MakeBmp(4, 4, 24, false);
  auto patched = [&](std::size_t at, std::uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {good.substr(0, 30), "header is incomplete"},
      {good.substr(0, good.size() - 13), "ends early"},
      {patched(18, 0x7FFFFFFF), "not plausible"},      // width beyond any real picture
      {patched(22, 0), "size is not valid"},           // height 0
      {patched(18, 0x80000000u), "size is not valid"},  // negative width
      {patched(10, 10), "pixel offset"},
      {patched(28, 16), "16 bits per pixel"},
      {patched(30, 1), "compressed"},
      {patched(14, 12), "information header"},
  };
  for (const auto& [bytes, message] : cases) {
    try {
      DecodeBmp({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "bad.bmp");
      ADD_FAILURE() << "accepted: " << message;
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find("bad.bmp"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

// An uncompressed BMP of 1, 4 or 8 bits: Index(x, y) into Palette; ColorsUsed 0 states the
// full table of 2^bits entries, of which only Palette's are written (the pixels follow them).
std::string MakeIndexedBmp(int w, int h, int bits, bool topDown, const std::vector<TColor32>& Palette,
                           const std::function<unsigned(int, int)>& Index, std::uint32_t ColorsUsed) {
  const int stride = (w * bits + 31) / 32 * 4;
  std::string s = BmpHeaders(w, h, bits, topDown, std::uint32_t(Palette.size()), 2835, 2835, ColorsUsed);
  for (const TColor32 c : Palette) {
    s += char(BlueComponent(c));
    s += char(GreenComponent(c));
    s += char(RedComponent(c));
    s += char(0);
  }
  for (int row = 0; row < h; ++row) {
    const int y = topDown ? row : h - 1 - row;
    // Padding that is not zero, to be skipped.
    std::vector<std::uint8_t> line(std::size_t(stride), 0xAB);
    std::fill_n(line.begin(), (w * bits + 7) / 8, 0);
    for (int x = 0; x < w; ++x) {
      const int bit = x * bits;  // the leftmost pixel in the highest bits
      line[std::size_t(bit / 8)] |= std::uint8_t(Index(x, y) << (8 - bits - bit % 8));
    }
    s.append(line.begin(), line.end());
  }
  return s;
}

TEST(PictureFile, IndexedBmpReadsThroughItsColourTableAsGreyWhenTheTableIsGrey) {
  std::vector<TColor32> grey, colour;
  for (unsigned i = 0; i < 256; ++i) grey.push_back(Color32(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)));
  for (unsigned i = 0; i < 256; ++i) colour.push_back(Color32(std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)));
  const auto first = [](const std::vector<TColor32>& v, std::size_t n) { return std::vector<TColor32>(v.begin(), v.begin() + long(n)); };
  const struct {
    const char* Name;
    int W, H, Bits;
    bool TopDown;
    std::vector<TColor32> Palette;
    std::uint32_t ColorsUsed;
    bool Grey;
  } cases[] = {
      // Width 3 at 8 bits and 5 at 4 bits leave row padding; 9 at 1 bit spans two bytes.
      {"8-bit grey, bottom-up", 3, 4, 8, false, grey, 256, true},
      {"8-bit grey, top-down", 5, 2, 8, true, grey, 0, true},
      {"8-bit colour", 3, 3, 8, false, colour, 256, false},
      {"8-bit grey, a short table stated", 4, 3, 8, false, first(grey, 40), 40, true},
      {"8-bit grey, a short table unstated", 4, 3, 8, false, first(grey, 40), 0, true},
      {"4-bit grey", 5, 3, 4, false, first(grey, 16), 16, true},
      {"4-bit colour, top-down", 7, 2, 4, true, first(colour, 16), 0, false},
      {"1-bit black and white", 9, 3, 1, false, {Color32(0, 0, 0), Color32(255, 255, 255)}, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // An index beyond the table (the last pixel, with 8 bits) is black.
    const unsigned most = 1u << c.Bits;
    const auto index = [&](int x, int y) {
      if (c.Bits == 8 && x == c.W - 1 && y == c.H - 1) return 250u;
      return unsigned(7 * x + 13 * y + 1) % std::min<unsigned>(most, unsigned(c.Palette.size()));
    };
    const std::string bytes = MakeIndexedBmp(c.W, c.H, c.Bits, c.TopDown, c.Palette, index, c.ColorsUsed);
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const TDecodedPicture kept = DecodePicture(data, "scan.bmp", true);
    const TBitmap32 colourBmp = DecodeBmp(data, "scan.bmp");
    ASSERT_EQ(kept.IsGrey(), c.Grey);
    ASSERT_EQ(colourBmp.Width(), c.W);
    ASSERT_EQ(colourBmp.Height(), c.H);
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        const unsigned i = index(x, y);
        const TColor32 want = i < c.Palette.size() ? c.Palette[i] | 0xFF000000u : Color32(0, 0, 0);
        EXPECT_EQ(colourBmp.Pixel(x, y), want) << x << "," << y;
        if (c.Grey) {
          EXPECT_EQ(kept.Grey.Pixel(x, y), RedComponent(want)) << x << "," << y;
        }
      }
  }

  // Run-length compressed pictures are refused by name; a table that is not there too.
  const std::string plain = MakeIndexedBmp(4, 2, 8, false, grey, [](int, int) { return 3u; }, 0);
  std::string rle = plain;
  rle[30] = 1;
  std::string noTable = plain;
  noTable[10] = 54;  // the pixels start right after the headers
  noTable[11] = 0;
  for (const auto& [bytes, message] : {std::pair{rle, "run-length compressed"}, std::pair{noTable, "colour table is missing"}}) {
    try {
      DecodeBmp({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "scan.bmp");
      ADD_FAILURE() << "accepted: " << message;
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(PictureFile, DecodesJpegColourAndGrey) {
  const std::string colour = MakeJpeg(6, 4);
  const TBitmap32 c = DecodeJpeg({reinterpret_cast<const std::uint8_t*>(colour.data()), colour.size()}, "c.jpg");
  ASSERT_EQ(c.Width(), 6);
  ASSERT_EQ(c.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const TColor32 want = Probe(x, y), got = c.Pixel(x, y);
      EXPECT_NEAR(RedComponent(got), RedComponent(want), 12) << x << "," << y;
      EXPECT_NEAR(GreenComponent(got), GreenComponent(want), 12) << x << "," << y;
      EXPECT_NEAR(BlueComponent(got), BlueComponent(want), 12) << x << "," << y;
      EXPECT_EQ(AlphaComponent(got), 255);
    }
  JpegOptions grey;
  grey.Grey = true;
  const std::string g = MakeJpeg(8, 8, grey);
  const TBitmap32 gb = DecodeJpeg({reinterpret_cast<const std::uint8_t*>(g.data()), g.size()}, "g.jpg");
  const TColor32 p = gb.Pixel(5, 2);
  EXPECT_NEAR(RedComponent(p), 16 * 5 + 8 * 2, 2);
  EXPECT_EQ(RedComponent(p), GreenComponent(p));
  EXPECT_EQ(RedComponent(p), BlueComponent(p));
}

TEST(PictureFile, RejectsTruncatedAndCorruptJpeg) {
  const std::string good = MakeJpeg(64, 64);
  std::string garbled = good;
  for (std::size_t i = garbled.size() / 2; i < garbled.size() - 2; i += 7) garbled[i] = char(0xFF);
  const std::vector<std::string> cases = {good.substr(0, good.size() / 2), good.substr(0, 100), good.substr(0, 3),
                                          std::string("\xFF\xD8\xFF\xE0garbage", 11), "plain text", garbled};
  for (const std::string& bytes : cases) {
    EXPECT_THROW(DecodeJpeg({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "x.jpg"), EFileError)
        << bytes.size();
  }
}

// The decoder and the size reader share one error set-up: a file whose header is broken, or
// which has a kind the readers refuse, gives the same clear error on either road and ends neither
// the process nor the other road.
TEST(PictureFile, BrokenJpegHeaderGivesTheSameErrorToTheDecoderAndTheSizeReader) {
  const fs::path dir = fs::temp_directory_path() / ("quarn_jpeg_roads_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string good = MakeJpeg(64, 64);
  const std::pair<const char*, std::string> cases[] = {
      {"cut.jpg", good.substr(0, 20)},
      {"garbage.jpg", std::string("\xFF\xD8\xFF\xE0garbage", 11)},
      {"text.jpg", "plain text"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    std::string decoded, sized;
    try {
      ReadPictureFile(path);
    } catch (const EFileError& e) {
      decoded = e.what();
    }
    try {
      ReadPictureSize(path);
    } catch (const EFileError& e) {
      sized = e.what();
    }
    EXPECT_NE(decoded.find(name), std::string::npos) << decoded;
    EXPECT_EQ(decoded, sized);
  }
  // Both roads still read a good file after the failures.
  std::ofstream((dir / "good.jpg").string(), std::ios::binary) << good;
  EXPECT_EQ(ReadPictureSize((dir / "good.jpg").string()), (TPictureSize{64, 64}));
  EXPECT_EQ(ReadPictureFile((dir / "good.jpg").string()).Width(), 64);
  fs::remove_all(dir);
}

// --- Resolution -------------------------------------------------------------------------------

struct BmpResolutionCase {
  std::int32_t PX, PY;
  TResolution Want;
};

TEST_F(PictureTest, BmpResolution) {
  const std::vector<BmpResolutionCase> cases = {
      {0, 0, {72, 72}},           {3780, 3780, {96.012, 96.012}}, {3780, 0, {96.012, 96.012}},
      {0, 3780, {72, 72}},        {2000, 4000, {50.8, 101.6}},    {-3780, -3780, {72, 72}},
  };
  for (const auto& c : cases) {
    Xray->SetFilename(Write("r.bmp", MakeBmp(2, 2, 24, false, c.PX, c.PY)));
    const TResolution r = Xray->FindResolution();
    EXPECT_NEAR(r.X, c.Want.X, 1e-9) << c.PX << " " << c.PY;
    EXPECT_NEAR(r.Y, c.Want.Y, 1e-9) << c.PX << " " << c.PY;
  }
  Xray->SetFilename(Write("short.bmp", MakeBmp(2, 2, 24, false, 3780, 3780).substr(0, 40)));
  EXPECT_EQ(Xray->FindResolution(), (TResolution{72, 72}));
  Xray->SetFilename((Dir / "missing.bmp").string());
  EXPECT_EQ(Xray->FindResolution(), (TResolution{72, 72}));
}

struct JpegResolutionCase {
  const char* Name;
  JpegOptions Options;
  TResolution Want;
};

TEST_F(PictureTest, JpegResolutionFromJfifThenExif) {
  const std::vector<JpegResolutionCase> cases = {
      {"jfif inches", {true, 1, 300, 200, "", false}, {300, 200}},
      {"jfif centimetres", {true, 2, 100, 50, "", false}, {254, 127}},
      // Units 0 give only the aspect ratio, not a resolution.
      {"jfif without unit", {true, 0, 1, 1, "", false}, {72, 72}},
      {"jfif without unit, exif", {true, 0, 1, 1, MakeExif(300, 1, 300, 1, 2), false}, {300, 300}},
      {"jfif zero density, exif", {true, 1, 0, 0, MakeExif(150, 1, 600, 4, 2), false}, {150, 150}},
      {"exif inches", {false, 0, 0, 0, MakeExif(240, 1, 120, 1, 2), false}, {240, 120}},
      {"exif centimetres", {false, 0, 0, 0, MakeExif(200, 2, 100, 1, 3), false}, {254, 254}},
      {"exif without unit", {false, 0, 0, 0, MakeExif(300, 1, 300, 1, -1), false}, {72, 72}},
      {"exif unit none", {false, 0, 0, 0, MakeExif(300, 1, 300, 1, 1), false}, {72, 72}},
      {"exif zero denominator", {false, 0, 0, 0, MakeExif(300, 0, 300, 1, 2), false}, {72, 72}},
      {"exif zero", {false, 0, 0, 0, MakeExif(0, 1, 0, 1, 2), false}, {72, 72}},
      {"nothing", {false, 0, 0, 0, "", false}, {72, 72}},
  };
  for (const auto& c : cases) {
    for (const char* ext : {".jpg", ".JPEG"}) {
      Xray->SetFilename(Write(std::string("r") + ext, MakeJpeg(8, 8, c.Options)));
      const TResolution r = Xray->FindResolution();
      EXPECT_NEAR(r.X, c.Want.X, 1e-9) << c.Name << ext;
      EXPECT_NEAR(r.Y, c.Want.Y, 1e-9) << c.Name << ext;
    }
  }
  // Other extensions keep the default whatever the file holds.
  Xray->SetFilename(Write("r.png", MakeJpeg(8, 8, {true, 1, 300, 300, "", false})));
  EXPECT_EQ(Xray->FindResolution(), (TResolution{72, 72}));
}

TEST_F(PictureTest, JfifDecodeStaysWithinWhatItRead) {
  // SOI, APP0 and the JFIF fields up to the second thumbnail byte: exactly 20 bytes.
  const std::string header("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02\x02\x00\x64\x00\x32\x05\x06", 20);
  TImageInfo info;
  ASSERT_TRUE(TXMLPicture::JFIFDecode(Write("h.jpg", header), info));
  EXPECT_EQ(info.VersionMajor, 1);
  EXPECT_EQ(info.VersionMinor, 2);
  EXPECT_EQ(info.Units, JFIFUnits::juDPC);
  EXPECT_EQ(info.Xdensity, 100);
  EXPECT_EQ(info.Ydensity, 50);
  EXPECT_DOUBLE_EQ(info.XdensityDPI, 254);
  EXPECT_EQ(info.Xthumbnail, 5);
  EXPECT_EQ(info.Ythumbnail, 6);
  for (std::size_t cut : {19u, 12u, 9u, 0u}) {
    TImageInfo partial;
    EXPECT_FALSE(TXMLPicture::JFIFDecode(Write("h.jpg", header.substr(0, cut)), partial)) << cut;
  }
  // Beyond the first 32 bytes the tag is not looked for.
  EXPECT_FALSE(TXMLPicture::JFIFDecode(Write("late.jpg", std::string(20, 'x') + header), info));
}

// --- Filters ----------------------------------------------------------------------------------

TEST(PictureFilters, BrightnessContrastTable) {
  const auto identity = TXMLPicture::GetBrightnessContrastLUT(0, 0);
  const auto bright = TXMLPicture::GetBrightnessContrastLUT(255, 0);
  const auto dark = TXMLPicture::GetBrightnessContrastLUT(-255, 0);
  auto inverted = identity;
  TXMLPicture::InvertLUT(inverted);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(identity[i], i);
    EXPECT_EQ(bright[i], 255);
    EXPECT_EQ(dark[i], 0);
    EXPECT_EQ(inverted[i], 255 - i);
  }
  // Gain 127: nearly two-valued around the middle.
  const auto steep = TXMLPicture::GetBrightnessContrastLUT(0, 127);
  for (int i = 0; i <= 120; ++i) EXPECT_EQ(steep[i], 0) << i;
  for (int i = 136; i < 256; ++i) EXPECT_EQ(steep[i], 255) << i;
  EXPECT_EQ(steep[128], 128);
  EXPECT_EQ(steep[127], 47);
  EXPECT_EQ(steep[129], 209);
  // Brightness 128, contrast 64, worked through by hand for i = 64: x = 0.25, h = 0.62647,
  // l = 0.37353, g = 1 / (1 - 64/127) = 2.01587, m = 0.5 * 0.74706^g = 0.27775, value 0.72225,
  // times 256 is 184.9 -> 185.
  EXPECT_EQ(TXMLPicture::GetBrightnessContrastLUT(128, 64)[64], 185);
  // Brightness beyond its range saturates.
  const auto brighter = TXMLPicture::GetBrightnessContrastLUT(1000, 0);
  const auto darker = TXMLPicture::GetBrightnessContrastLUT(-1000, 0);
  EXPECT_EQ(brighter[10], 255);
  EXPECT_EQ(darker[200], 0);
}

TEST(PictureFilters, ApplyLutKeepsAlpha) {
  TBitmap32 src(2, 1);
  src.SetPixel(0, 0, Color32(10, 20, 30, 0));
  src.SetPixel(1, 0, Color32(200, 100, 0, 77));
  auto lut = TXMLPicture::GetBrightnessContrastLUT(0, 0);
  TXMLPicture::InvertLUT(lut);
  TBitmap32 dst;
  TXMLPicture::ApplyLUT(dst, src, lut);
  EXPECT_EQ(dst.Pixel(0, 0), Color32(245, 235, 225, 0));
  EXPECT_EQ(dst.Pixel(1, 0), Color32(55, 155, 255, 77));
}

TEST(PictureFilters, SharpenArithmetic) {
  // A 5 x 5 field of 100 with 150 in the middle, strength 40: the centre becomes 184, its eight
  // neighbours 96, the border stays.
  TBitmap32 src(5, 5, Color32(100, 100, 100, 200));
  src.SetPixel(2, 2, Color32(150, 150, 150, 99));
  TBitmap32 dst;
  TXMLPicture::Sharpen(dst, src, 40);
  EXPECT_EQ(dst.Pixel(2, 2), Color32(184, 184, 184, 99));
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 3; ++x)
      if (x != 2 || y != 2) {
        EXPECT_EQ(dst.Pixel(x, y), Color32(96, 96, 96, 200)) << x << "," << y;
      }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(dst.Pixel(i, 0), src.Pixel(i, 0));
    EXPECT_EQ(dst.Pixel(0, i), src.Pixel(0, i));
    EXPECT_EQ(dst.Pixel(i, 4), src.Pixel(i, 4));
    EXPECT_EQ(dst.Pixel(4, i), src.Pixel(4, i));
  }
  // A flat area hits exact halves: 6 gives s = 48 and (48 + 4) / 8 = 6.5 -> 6 (even), 3 gives
  // 3.5 -> 4, 0 gives 0.5 -> 0.
  TBitmap32 flat(3, 3, Color32(6, 3, 0));
  TXMLPicture::Sharpen(dst, flat, 40);
  EXPECT_EQ(dst.Pixel(1, 1), Color32(6, 4, 0));
  // Strong edges clamp.
  TBitmap32 edge(3, 3, Color32(255, 0, 255));
  edge.SetPixel(1, 1, Color32(0, 255, 128));
  TXMLPicture::Sharpen(dst, edge, 40);
  EXPECT_EQ(dst.Pixel(1, 1), Color32(0, 255, 44));
}

TEST(PictureFilters, SharpenOfTinyPictureCopies) {
  TBitmap32 src(2, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 2; ++x) src.SetPixel(x, y, Probe(x, y));
  TBitmap32 dst(9, 9, 0xFFFFFFFFu);
  TXMLPicture::Sharpen(dst, src, 40);
  EXPECT_EQ(dst, src);
}

TEST(PictureFilters, TransparentBackgroundWithSeam) {
  // White 11 x 11 with a dark 5 x 5 square at columns and rows 4..8 (the last ones softened).
  TBitmap32 bmp(11, 11, Color32(255, 255, 255));
  for (int y = 4; y <= 8; ++y)
    for (int x = 4; x <= 8; ++x) bmp.SetPixel(x, y, Color32(40, 50, 60));
  bmp.SetPixel(8, 0, Color32(236, 240, 250));
  bmp.SetPixel(0, 8, Color32(235, 255, 255));  // red differs by 20: kept
  TXMLPicture::SetBackgroundTransparent(bmp, true);
  auto alpha = [&](int x, int y) { return AlphaComponent(bmp.Pixel(x, y)); };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(8, 0), 0);
  EXPECT_EQ(alpha(0, 8), 255);
  for (int y = 4; y <= 8; ++y)
    for (int x = 4; x <= 8; ++x) {
      const bool ring = x == 4 || x == 8 || y == 4 || y == 8;
      EXPECT_EQ(alpha(x, y), ring ? 64 : 255) << x << "," << y;
      EXPECT_EQ(bmp.Pixel(x, y) & 0xFFFFFFu, 0x28323Cu);
    }
  TXMLPicture::SetBackgroundTransparent(bmp, false);
  for (TColor32 c : bmp.Pixels()) EXPECT_EQ(AlphaComponent(c), 255);
}

TEST(PictureFilters, BackgroundMeanRoundsHalfToEven) {
  // The corner's red is 100 and 101 in equal parts: the mean 100.5 rounds to 100, so red 120
  // differs by 20 and stays opaque (rounding up would make it transparent).
  TBitmap32 bmp(6, 6, Color32(100, 0, 0));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) bmp.SetPixel(x, y, Color32(std::uint8_t(100 + (x + y) % 2), 0, 0));
  bmp.SetPixel(5, 5, Color32(120, 0, 0));
  TXMLPicture::SetBackgroundTransparent(bmp, true);
  EXPECT_EQ(AlphaComponent(bmp.Pixel(5, 5)), 255);
  EXPECT_EQ(AlphaComponent(bmp.Pixel(4, 4)), 0);
  // Pictures smaller than the corner do not read outside themselves.
  TBitmap32 tiny(1, 2, Color32(9, 9, 9));
  TXMLPicture::SetBackgroundTransparent(tiny, true);
  EXPECT_EQ(AlphaComponent(tiny.Pixel(0, 1)), 0);
  TBitmap32 none;
  TXMLPicture::SetBackgroundTransparent(none, true);
}

// --- The node ---------------------------------------------------------------------------------

TEST_F(PictureTest, UpdateBitmapAppliesStoredFilters) {
  Xray->SetFilename(Write("a.bmp", MakeBmp(4, 3, 24, false)));
  ASSERT_EQ(Xray->Load(), (TPoint{4, 3}));
  ASSERT_TRUE(Xray->Prepare());
  EXPECT_EQ(*Xray->GetBitmap(), *Xray->GetOriginalBitmap());

  SetFilter(Xray, "Invert", "True");
  Xray->UpdateBitmap();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Xray->GetBitmap()->Pixel(x, y), Probe(x, y) ^ 0x00FFFFFFu);
  const TBitmap32 inverted = *Xray->GetBitmap();

  // Any positive percentage sharpens with the same fixed strength.
  SetFilter(Xray, "SharpenPercent", "1");
  Xray->UpdateBitmap();
  const TBitmap32 sharp1 = *Xray->GetBitmap();
  SetFilter(Xray, "SharpenPercent", "90");
  Xray->UpdateBitmap();
  EXPECT_EQ(*Xray->GetBitmap(), sharp1);
  EXPECT_NE(sharp1, inverted);
  TBitmap32 expected;
  TXMLPicture::Sharpen(expected, *Xray->GetOriginalBitmap(), 40);
  auto lut = TXMLPicture::GetBrightnessContrastLUT(0, 0);
  TXMLPicture::InvertLUT(lut);
  TXMLPicture::ApplyLUT(expected, expected, lut);
  EXPECT_EQ(sharp1, expected);

  // Empty texts count as 0; the original is never touched.
  SetFilter(Xray, "SharpenPercent", "");
  SetFilter(Xray, "Invert", "true");
  SetFilter(Xray, "Brightness", " ");
  Xray->UpdateBitmap();
  EXPECT_EQ(*Xray->GetBitmap(), *Xray->GetOriginalBitmap());

  // A filter that is not an integer raises and leaves the shown bitmap as it was.
  SetFilter(Xray, "Invert", "True");
  Xray->UpdateBitmap();
  SetFilter(Xray, "Contrast", "1.5");
  EXPECT_THROW(Xray->UpdateBitmap(), EConvertError);
  EXPECT_EQ(*Xray->GetBitmap(), inverted);
  EXPECT_THROW(Xray->Load(), EConvertError);
  EXPECT_EQ(Xray->GetBitmap(), nullptr);
  EXPECT_FALSE(Xray->IsLoaded());
}

TEST_F(PictureTest, PhotoGetsTransparentBackground) {
  TBitmap32 bmp(9, 9, Color32(250, 250, 250));
  for (int y = 4; y < 7; ++y)
    for (int x = 4; x < 7; ++x) bmp.SetPixel(x, y, Color32(90, 60, 30));
  Photo->SetFilename(Write("face.bmp", BmpOf(bmp)));
  Xray->SetFilename(Photo->GetFilename());
  ASSERT_EQ(Photo->Load(), (TPoint{9, 9}));
  ASSERT_EQ(Xray->Load(), (TPoint{9, 9}));
  ASSERT_TRUE(Photo->Prepare());
  ASSERT_TRUE(Xray->Prepare());
  EXPECT_EQ(AlphaComponent(Photo->GetBitmap()->Pixel(0, 0)), 0);
  EXPECT_EQ(AlphaComponent(Photo->GetBitmap()->Pixel(4, 4)), 64);
  EXPECT_EQ(AlphaComponent(Photo->GetBitmap()->Pixel(5, 5)), 255);
  EXPECT_EQ(AlphaComponent(Xray->GetBitmap()->Pixel(0, 0)), 255);
  EXPECT_EQ(AlphaComponent(Photo->GetOriginalBitmap()->Pixel(0, 0)), 255);
}

TEST_F(PictureTest, LoadAndIsLoaded) {
  // Nothing stored, nothing there: unloaded, no error.
  EXPECT_EQ(Xray->Load(), (TPoint{0, 0}));
  Xray->SetFilename((Dir / "gone.bmp").string());
  EXPECT_EQ(Xray->Load(), (TPoint{0, 0}));
  EXPECT_EQ(Xray->GetBitmap(), nullptr);
  EXPECT_FALSE(Xray->IsLoaded());

  // Stored with Windows separators: the name is its text, which names no file here; the folder
  // search finds the file by its tail.
  const std::string path = Write("sub/a.bmp", MakeBmp(3, 2, 24, false));
  std::string windows = path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  Xray->SetFilename(windows);
  EXPECT_EQ(Xray->GetFilename(), windows);
  EXPECT_EQ(Xray->Load(), (TPoint{0, 0}));
  EXPECT_EQ(Xray->LoadEx(TPictureFolders{(Dir / "sub").string(), "", ""}, ""), (TPoint{3, 2}));
  Xray->SetFilename(path);
  EXPECT_EQ(Xray->Load(), (TPoint{3, 2}));
  EXPECT_TRUE(Xray->IsLoaded());
  EXPECT_FALSE(Xray->IsDecoded());  // the header gave the size
  EXPECT_EQ(Xray->GetDimension(), (TPoint{3, 2}));
  ASSERT_TRUE(Xray->Prepare());
  EXPECT_EQ(Xray->GetOriginalBitmap()->Pixel(2, 1), Probe(2, 1));
  EXPECT_EQ(Xray->GetDimension(), (TPoint{3, 2}));

  Xray->SetFilename(Write("b.jpg", MakeJpeg(5, 7)));
  EXPECT_FALSE(Xray->IsLoaded());
  EXPECT_EQ(Xray->GetDimension(), (TPoint{3, 2}));  // the bitmap is still the old one
  Xray->SetBitmap(nullptr);
  EXPECT_EQ(Xray->GetDimension(), (TPoint{5, 7}));  // without a bitmap it loads
  EXPECT_TRUE(Xray->IsLoaded());
}

// "P1 " and "P1" are two folders here, ". " is no ".": a name reads the file its bytes name, and
// a namesake without the blank is never drawn in its place.
TEST_F(PictureTest, ANameReadsTheFileItsBytesName) {
  const std::string blank = Write("P1 /a.bmp", MakeBmp(3, 2, 24, false));
  const std::string plain = Write("P1/a.bmp", MakeBmp(5, 1, 24, false));
  Write("a.bmp", MakeBmp(4, 4, 24, false));
  const TPictureFolders folders{(Dir / "nowhere").string(), "", ""};
  const struct {
    std::string Stored;
    TPoint Size;
  } cases[] = {
      {blank, {3, 2}},
      {plain, {5, 1}},
      {(Dir / "P2 /a.bmp").string(), {0, 0}},  // "P2/a.bmp" is not there either
      {(Dir / ". /a.bmp").string(), {0, 0}},   // not Dir/a.bmp
      {(Dir / "P1  /a.bmp").string(), {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    Xray->SetFilename(c.Stored);
    EXPECT_EQ(Xray->GetFilename(), c.Stored);
    EXPECT_EQ(Xray->Load(), c.Size);
    EXPECT_EQ(Xray->IsLoaded(), c.Size.X != 0);
    EXPECT_EQ(Xray->LoadEx(folders, ""), c.Size);
    if (c.Size.X != 0) {
      ASSERT_TRUE(Xray->Prepare());
      EXPECT_EQ(Xray->GetOriginalBitmap()->Width(), c.Size.X);
    }
  }
}

TEST_F(PictureTest, CorruptFileLeavesPictureUnloaded) {
  FakeTextures textures;
  TXMLPicture::SetTextures(&textures);
  Xray->SetFilename(Write("a.bmp", MakeBmp(4, 4, 32, true)));
  ASSERT_EQ(Xray->Load(), (TPoint{4, 4}));
  ASSERT_TRUE(Xray->Prepare());
  ASSERT_NE(Xray->GetTextureId(), 0u);

  // The BMP fails at its header, the JPEG when it is decoded for its first drawing.
  const std::string jpeg = MakeJpeg(32, 32);
  for (const std::string& bytes : {MakeBmp(4, 4, 32, true).substr(0, 80), jpeg.substr(0, jpeg.size() / 2)}) {
    Xray->SetFilename(Write("bad.jpg", bytes));
    try {
      Xray->Load();
      Xray->Prepare();
      ADD_FAILURE() << "loaded a broken file";
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find("bad.jpg"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Xray->GetBitmap(), nullptr);
    EXPECT_EQ(Xray->GetOriginalBitmap(), nullptr);
    EXPECT_FALSE(Xray->IsLoaded());
    EXPECT_EQ(Xray->GetTextureId(), 0u);
    EXPECT_TRUE(textures.Live.empty());
  }
}

// A driver gives a freed texture's name to the next texture made: what was drawn of a picture
// tells its texture by the stamp, which a texture made anew never shares.
TEST_F(PictureTest, ATextureMadeAnewHasAnotherStampUnderTheSameName) {
  class ReusedNames : public FakeTextures {
  public:
    unsigned CreateTexture(const TBitmap32& Bitmap) override {
      FakeTextures::CreateTexture(Bitmap);
      return 7;
    }
  } textures;
  TXMLPicture::SetTextures(&textures);
  const std::string file = Write("a.bmp", MakeBmp(4, 3, 24, false));
  Xray->SetFilename(file);
  Xray->Load();
  ASSERT_TRUE(Xray->Prepare());
  const std::uint64_t first = Xray->TextureStamp();
  EXPECT_NE(first, 0u);
  ASSERT_TRUE(Xray->Prepare());
  EXPECT_EQ(Xray->TextureStamp(), first) << "nothing made anew";
  std::vector<std::uint64_t> seen{first};
  const std::function<void()> steps[] = {
      [&] { SetFilter(Xray, "Invert", "True"), Xray->UpdateBitmap(); },
      [&] { Xray->Release(), Xray->Prepare(); },
      [&] { Write("a.bmp", MakeBmp(5, 3, 24, false)), Xray->Prepare(); },
  };
  for (const auto& step : steps) {
    step();
    ASSERT_EQ(Xray->GetTextureId(), 7u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Xray->TextureStamp()), 0) << "step " << seen.size();
    seen.push_back(Xray->TextureStamp());
  }
}

TEST_F(PictureTest, TexturesFollowTheBitmap) {
  Xray->SetFilename(Write("a.bmp", MakeBmp(6, 2, 24, false)));
  Xray->Load();
  Xray->Prepare();
  EXPECT_EQ(Xray->GetTextureId(), 0u);  // no texture maker: no texture

  FakeTextures textures;
  TXMLPicture::SetTextures(&textures);
  Xray->Load();
  EXPECT_EQ(Xray->GetTextureId(), 0u);  // made when first drawn
  Xray->Prepare();
  const unsigned first = Xray->GetTextureId();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(textures.LastWidth, 6);
  SetFilter(Xray, "Brightness", "20");
  Xray->UpdateBitmap();
  EXPECT_NE(Xray->GetTextureId(), first);
  EXPECT_EQ(textures.Live, std::vector<unsigned>{Xray->GetTextureId()});

  Xray->SetRotation(12.5);
  Xray->Clean();
  EXPECT_EQ(Xray->GetTextureId(), 0u);
  EXPECT_TRUE(textures.Live.empty());
  EXPECT_EQ(Xray->GetBitmap(), nullptr);
  EXPECT_EQ(Xray->GetOriginalBitmap(), nullptr);
  EXPECT_EQ(Xray->ChildText("Filename"), "");
  EXPECT_EQ(Xray->ChildText("ResolutionX"), "72");
  EXPECT_EQ(Xray->ChildText("ResolutionY"), "72");
  EXPECT_EQ(Xray->ChildText("Enlargement"), "0");
  EXPECT_EQ(Xray->ChildText("Rotation"), "12.5");
}

TEST_F(PictureTest, LoadExFindsMovedFileByShortestTail) {
  const std::string stored = "C:\\Old\\Xrays\\p1\\a.bmp";
  Write("xray/p1/a.bmp", MakeBmp(2, 2, 24, false));
  Write("xray/a.bmp", MakeBmp(3, 3, 24, false));
  Write("photo/a.bmp", MakeBmp(4, 4, 24, false));
  const TPictureFolders folders{(Dir / "xray").string(), (Dir / "photo").string() + "/", ""};
  Xray->SetFilename(stored);
  EXPECT_EQ(Xray->LoadEx(folders, "/opt/nothing/"), (TPoint{3, 3}));
  EXPECT_EQ(Xray->ChildText("Filename"), stored);
  EXPECT_FALSE(Xray->IsLoaded());  // found elsewhere
  Photo->SetFilename(stored);
  EXPECT_EQ(Photo->LoadEx(folders, ""), (TPoint{4, 4}));
  Model->SetFilename(stored);
  EXPECT_EQ(Model->LoadEx(folders, ""), (TPoint{0, 0}));
  EXPECT_EQ(Model->GetBitmap(), nullptr);

  // The stored path itself comes first.
  Xray->SetFilename(Write("here.bmp", MakeBmp(5, 1, 24, false)));
  EXPECT_EQ(Xray->LoadEx(folders, ""), (TPoint{5, 1}));
  EXPECT_TRUE(Xray->IsLoaded());
}

TEST_F(PictureTest, LoadExSearchesBesideAnInstallationNamedQuarn4) {
  Write("p1/a.bmp", MakeBmp(2, 3, 24, false));
  const std::string stored = "D:\\Pictures\\p1\\a.bmp";
  Model->SetFilename(stored);
  const TPictureFolders none;
  for (const std::string app : {"QUARN4/", "Quarn4", "quarn4/"})
    EXPECT_EQ(Model->LoadEx(none, (Dir / app).string()), (TPoint{2, 3})) << app;
  for (const std::string app : {"myquarn4/", "quarn4x", "quarn"})
    EXPECT_EQ(Model->LoadEx(none, (Dir / app).string()), (TPoint{0, 0})) << app;
}

TEST_F(PictureTest, LoadExReadsTheFolderSettings) {
  Write("x/a.bmp", MakeBmp(2, 2, 24, false));
  TXMLDocument settings;
  settings.LoadFromString("<Environment><Data><XrayPath>" + (Dir / "x").string() +
                          "</XrayPath><PhotoPath/></Data></Environment>");
  const IXMLEnvironment env = GetEnvironment(settings);
  Xray->SetFilename("E:\\a.bmp");
  EXPECT_EQ(Xray->LoadEx(env, ""), (TPoint{2, 2}));
  Photo->SetFilename("E:\\a.bmp");
  EXPECT_EQ(Photo->LoadEx(env, ""), (TPoint{0, 0}));
  Model->SetFilename("E:\\a.bmp");
  EXPECT_THROW(Model->LoadEx(env, ""), EXMLError);  // "Data.ModelPath" is missing
}

TEST_F(PictureTest, ElementValues) {
  EXPECT_TRUE(Xray->IsXray());
  EXPECT_TRUE(Photo->IsPhoto());
  EXPECT_TRUE(Model->IsModel());
  EXPECT_FALSE(Xray->IsPhoto());
  EXPECT_DOUBLE_EQ(Xray->GetEnlargement(), 10);
  Xray->SetEnlargement(12.25);
  EXPECT_EQ(Xray->ChildText("Enlargement"), "12.2");
  Xray->SetEnlargement(8.35001);
  EXPECT_EQ(Xray->ChildText("Enlargement"), "8.4");
  Xray->SetResolutionX(96.012);
  Xray->SetResolutionY(300.25);
  EXPECT_EQ(Xray->ChildText("ResolutionX"), "96.012");
  EXPECT_DOUBLE_EQ(Xray->GetResolutionY(), 300.25);
  EXPECT_FALSE(Xray->GetMirror());
  Xray->SetMirror(true);
  EXPECT_EQ(Xray->ChildText("Mirror"), "True");
  EXPECT_TRUE(Xray->GetMirror());
  Xray->SetMirror(false);
  EXPECT_EQ(Xray->ChildText("Mirror"), "False");

  const IXMLTranslation t = Xray->GetTranslation();
  ASSERT_NE(t, nullptr);
  t->SetX(-12.5);
  t->SetY(3);
  EXPECT_DOUBLE_EQ(Xray->GetTranslation()->GetX(), -12.5);
  EXPECT_EQ(Xray->FindChild("Translation")->ChildText("Y"), "3");
  EXPECT_EQ(Photo->GetTranslation(), nullptr);

  Xray->SetChildText("Rotation", "1,5");
  EXPECT_THROW(Xray->GetRotation(), EConvertError);
  EXPECT_THROW(Model->GetEnlargement(), EConvertError);  // missing
}

}  // namespace

// --- Decoding on demand -----------------------------------------------------------------------

namespace {

struct FilterCase {
  const char* Name;
  bool Invert;
  int Brightness, Contrast;
  bool Sharpen;
};

const FilterCase kFilterCases[] = {
    {"none", false, 0, 0, false},         {"invert", true, 0, 0, false},
    {"lighter", false, 40, 30, false},    {"darker inverted", true, -60, -20, false},
    {"sharpen", false, 0, 0, true},       {"all", true, 10, 100, true},
};

// What loading gave when every picture was decoded at once: the file as 32 bits, filtered with
// the 32-bit filters in the order of UpdateBitmap.
TBitmap32 EagerShown(const std::string& file, bool photo, const FilterCase& f) {
  const TBitmap32 original = ReadPictureFile(file);
  TBitmap32 shown;
  const TBitmap32* source = &original;
  if (f.Sharpen) {
    TXMLPicture::Sharpen(shown, original, 40);
    source = &shown;
  }
  TXMLPicture::TLUT lut = TXMLPicture::GetBrightnessContrastLUT(f.Brightness, f.Contrast);
  if (f.Invert) TXMLPicture::InvertLUT(lut);
  TXMLPicture::ApplyLUT(shown, *source, lut);
  if (photo) TXMLPicture::SetBackgroundTransparent(shown, true);
  return shown;
}

void SetFilters(const IXMLPicture& pic, const FilterCase& f) {
  SetFilter(pic, "Invert", f.Invert ? "True" : "False");
  SetFilter(pic, "Brightness", std::to_string(f.Brightness));
  SetFilter(pic, "Contrast", std::to_string(f.Contrast));
  SetFilter(pic, "SharpenPercent", f.Sharpen ? "30" : "0");
}

}  // namespace

TEST_F(PictureTest, DecodedOnDemandEqualsEagerLoading) {
  struct FileCase {
    const char* Name;
    std::string Bytes;
    bool GreyAsXray;  // kept one byte a pixel when it is an X-ray
  };
  const TBitmap32 grey = Noise(37, 29, false), colour = Noise(31, 23, true);
  const FileCase files[] = {
      {"grey.jpg", JpegOf(grey, true), true},
      {"colour.jpg", JpegOf(colour, false), false},
      {"greyrgb.jpg", JpegOf(grey, false, 100), true},  // a colour file holding only grey
      {"grey.bmp", BmpOf(grey), true},
      {"colour.bmp", BmpOf(colour), false},
  };
  FakeTextures textures;
  TXMLPicture::SetTextures(&textures);
  for (const FileCase& file : files) {
    const std::string path = Write(file.Name, file.Bytes);
    for (const FilterCase& f : kFilterCases)
      for (const IXMLPicture& picture : {Xray, Photo}) {
        SCOPED_TRACE(std::string(file.Name) + ", " + f.Name + ", " + picture->NodeName());
        picture->SetFilename(path);
        SetFilters(picture, f);
        const TBitmap32 eager = EagerShown(path, picture->IsPhoto(), f);
        ASSERT_EQ(picture->Load(), (TPoint{eager.Width(), eager.Height()}));
        EXPECT_FALSE(picture->IsDecoded());
        EXPECT_EQ(picture->GetTextureId(), 0u);
        ASSERT_TRUE(picture->Prepare());
        EXPECT_EQ(picture->IsGrey(), file.GreyAsXray && !picture->IsPhoto());
        EXPECT_EQ(picture->GetBitmap() == nullptr, picture->IsGrey());
        EXPECT_TRUE(ShownOf(picture) == eager);
        EXPECT_EQ(textures.LastWidth, eager.Width());
        // A filter change on the decoded picture comes out the same as decoding it anew.
        SetFilters(picture, kFilterCases[5]);
        picture->UpdateBitmap();
        EXPECT_TRUE(ShownOf(picture) == EagerShown(path, picture->IsPhoto(), kFilterCases[5]));
      }
  }
}

TEST(PictureFilters, GreyFiltersEqualTheColourOnesOnGrey) {
  for (const auto& [w, h] : {std::pair{23, 17}, std::pair{3, 3}, std::pair{2, 5}, std::pair{1, 1}}) {
    const TBitmap32 colour = Noise(w, h, false, 11);
    const TBitmap8 grey = Narrowed(colour);
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    for (const int strength : {0, 1, 40, 99, 150}) {
      TBitmap32 c;
      TBitmap8 g;
      TXMLPicture::Sharpen(c, colour, strength);
      TXMLPicture::Sharpen(g, grey, strength);
      EXPECT_TRUE(Widened(g) == c) << "strength " << strength;
    }
    for (const FilterCase& f : kFilterCases) {
      TXMLPicture::TLUT lut = TXMLPicture::GetBrightnessContrastLUT(f.Brightness, f.Contrast);
      if (f.Invert) TXMLPicture::InvertLUT(lut);
      TBitmap32 c;
      TBitmap8 g;
      TXMLPicture::ApplyLUT(c, colour, lut);
      TXMLPicture::ApplyLUT(g, grey, lut);
      EXPECT_TRUE(Widened(g) == c) << f.Name;
      EXPECT_EQ(TXMLPicture::IsIdentityLUT(lut), !f.Invert && f.Brightness == 0 && f.Contrast == 0) << f.Name;
    }
    // In place, as the colour ones work.
    TBitmap8 inPlace = grey;
    TXMLPicture::Sharpen(inPlace, inPlace, 40);
    TBitmap8 apart;
    TXMLPicture::Sharpen(apart, grey, 40);
    EXPECT_TRUE(inPlace == apart);
  }
}

TEST(PictureFile, SizeFromTheHeaderAlone) {
  const fs::path dir = fs::temp_directory_path() / ("quarn_size_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto file = [&](const std::string& name, const std::string& bytes) {
    std::ofstream((dir / name).string(), std::ios::binary) << bytes;
    return (dir / name).string();
  };
  const std::string jpeg = JpegOf(Noise(40, 30, true), false);
  const std::string bmp = MakeBmp(5, 3, 24, false);
  struct Case {
    const char* Name;
    std::string Bytes;
    TPictureSize Size;  // {0, 0}: an error naming the file
  };
  const Case cases[] = {
      {"a.bmp", bmp, {5, 3}},
      {"b.bmp", MakeBmp(4, 6, 32, true), {4, 6}},
      {"c.jpg", JpegOf(Noise(13, 7, false), true), {13, 7}},
      {"d.jpg", jpeg, {40, 30}},
      // The pixels are only decoded later; a JPEG cut after its header still gives its size.
      {"e.jpg", jpeg.substr(0, jpeg.size() - 100), {40, 30}},
      {"f.jpg", jpeg.substr(0, 20), {}},
      {"g.bmp", bmp.substr(0, bmp.size() - 10), {}},
      {"h.bmp", bmp.substr(0, 30), {}},
      {"i.jpg", "", {}},
      {"j.jpg", "not a picture at all", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = file(c.Name, c.Bytes);
    if (c.Size.Width > 0) {
      EXPECT_EQ(ReadPictureSize(path), c.Size);
      continue;
    }
    try {
      ReadPictureSize(path);
      ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Name), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ReadPictureSize(dir.string()), EFileError);
  fs::remove_all(dir);
}

TEST_F(PictureTest, CacheKeepsTheLastPicturesWithinItsBudget) {
  FakeTextures textures;
  TXMLPicture::SetTextures(&textures);
  TPictureCache& cache = TPictureCache::Instance();
  const std::size_t budget = cache.Budget();
  // A 20 x 20 grey X-ray takes 400 bytes and its texture 400 more: two fit, a third does not.
  cache.SetBudget(2000);
  std::vector<std::unique_ptr<TXMLDocument>> docs;
  std::vector<IXMLPicture> pictures;
  for (int i = 0; i < 4; ++i) {
    docs.push_back(std::make_unique<TXMLDocument>());
    const std::string path = Write("x" + std::to_string(i) + ".jpg", JpegOf(Noise(20, 20, false, 3 + i), true));
    docs.back()->LoadFromString("<Lateral><Xray><Filename>" + path + "</Filename></Xray></Lateral>");
    pictures.push_back(docs.back()->GetDocBinding<TestAnalysis>("Lateral")->FindChild("Xray")->As<TXMLPicture>());
    ASSERT_EQ(pictures.back()->Load(), (TPoint{20, 20}));
  }
  std::vector<TBitmap32> shown;
  for (const IXMLPicture& p : pictures) {
    ASSERT_TRUE(p->Prepare());
    EXPECT_EQ(p->DecodedBytes(), 800u);
    shown.push_back(ShownOf(p));
    EXPECT_LE(cache.Bytes(), cache.Budget());
    EXPECT_LE(cache.Count(), 2u);
  }
  const auto decoded = [&] {
    std::vector<bool> d;
    for (const IXMLPicture& p : pictures) d.push_back(p->IsDecoded());
    return d;
  };
  EXPECT_EQ(decoded(), (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(textures.Live.size(), 2u);
  // A released picture keeps its file and size, and comes back the same.
  EXPECT_TRUE(pictures[0]->HasPicture());
  EXPECT_EQ(pictures[0]->GetTextureId(), 0u);
  EXPECT_EQ(pictures[0]->GetDimension(), (TPoint{20, 20}));
  EXPECT_FALSE(pictures[0]->IsDecoded());
  ASSERT_TRUE(pictures[0]->Prepare());
  EXPECT_TRUE(ShownOf(pictures[0]) == shown[0]);
  EXPECT_EQ(decoded(), (std::vector<bool>{true, false, false, true}));  // the one used longest ago went
  // Drawing the held ones again keeps them (and decodes nothing).
  ASSERT_TRUE(pictures[3]->Prepare());
  EXPECT_EQ(decoded(), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(textures.Live.size(), 2u);

  // Clean, Load and a document going away leave the cache.
  pictures[3]->Clean();
  EXPECT_FALSE(cache.Holds(pictures[3].get()));
  pictures[0]->Load();
  EXPECT_FALSE(cache.Holds(pictures[0].get()));
  EXPECT_TRUE(textures.Live.empty());
  ASSERT_TRUE(pictures[1]->Prepare());
  EXPECT_EQ(cache.Count(), 1u);
  pictures.clear();
  docs.clear();
  EXPECT_EQ(cache.Count(), 0u);

  // A picture larger than the whole budget is still kept while it is the one drawn.
  cache.SetBudget(100);
  Xray->SetFilename(Write("big.jpg", JpegOf(Noise(30, 30, false), true)));
  Xray->Load();
  ASSERT_TRUE(Xray->Prepare());
  EXPECT_TRUE(Xray->IsDecoded());
  EXPECT_TRUE(cache.Holds(Xray.get()));
  cache.SetBudget(budget);
}

TEST_F(PictureTest, TruncatedJpegFailsOnceAtItsFirstDrawing) {
  FakeTextures textures;
  TXMLPicture::SetTextures(&textures);
  const std::string jpeg = JpegOf(Noise(64, 48, false), true);
  const std::string path = Write("cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
  Xray->SetFilename(path);
  SetFilter(Xray, "Brightness", "12");
  const std::string before = XmlNodeToString(Xray);
  EXPECT_EQ(Xray->Load(), (TPoint{64, 48}));  // the header is whole
  EXPECT_TRUE(Xray->HasPicture());
  try {
    Xray->Prepare();
    ADD_FAILURE() << "decoded a truncated file";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("cut.jpg"), std::string::npos) << e.what();
  }
  // Every later frame draws nothing and says nothing.
  for (int frame = 0; frame < 3; ++frame) {
    bool prepared = true;
    EXPECT_NO_THROW(prepared = Xray->Prepare());
    EXPECT_FALSE(prepared);
  }
  EXPECT_FALSE(Xray->HasPicture());
  EXPECT_FALSE(Xray->IsLoaded());
  EXPECT_FALSE(Xray->IsDecoded());
  EXPECT_EQ(Xray->GetTextureId(), 0u);
  EXPECT_TRUE(textures.Live.empty());
  EXPECT_FALSE(TPictureCache::Instance().Holds(Xray.get()));
  EXPECT_EQ(XmlNodeToString(Xray), before);
  // The whole file, loaded again, shows.
  Write("cut.jpg", jpeg);
  EXPECT_EQ(Xray->Load(), (TPoint{64, 48}));
  EXPECT_TRUE(Xray->Prepare());
  EXPECT_EQ(textures.Live.size(), 1u);
}

namespace {

// The transparent background as its rules read, pixel by pixel: the corner's mean, the pixels
// near it cleared, then every inner opaque pixel looked at with its 5 x 5 neighbourhood.
void PlainTransparentBackground(TBitmap32& bmp) {
  const int w = bmp.Width(), h = bmp.Height();
  int sr = 0, sg = 0, sb = 0;
  const int cw = std::min(w, 4), ch = std::min(h, 4);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      sr += RedComponent(bmp.Pixel(x, y));
      sg += GreenComponent(bmp.Pixel(x, y));
      sb += BlueComponent(bmp.Pixel(x, y));
    }
  const double n = cw * ch;
  const int br = int(std::nearbyint(sr / n)), bg = int(std::nearbyint(sg / n)), bb = int(std::nearbyint(sb / n));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor32 c = bmp.Pixel(x, y);
      if (std::abs(RedComponent(c) - br) < 20 && std::abs(GreenComponent(c) - bg) < 20 &&
          std::abs(BlueComponent(c) - bb) < 20)
        bmp.SetPixel(x, y, c & 0x00FFFFFFu);
    }
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      if (AlphaComponent(bmp.Pixel(x, y)) == 0) continue;
      bool near1 = false, near2 = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (AlphaComponent(bmp.Pixel(x + dx, y + dy)) == 0) (std::abs(dx) <= 1 && std::abs(dy) <= 1 ? near1 : near2) = true;
      const TColor32 rgb = bmp.Pixel(x, y) & 0x00FFFFFFu;
      if (near1) bmp.SetPixel(x, y, rgb | (TColor32(64) << 24));
      else if (near2) bmp.SetPixel(x, y, rgb | 0xFF000000u);
    }
}

}  // namespace

TEST(PictureFilters, TransparentBackgroundEqualsItsRulesOnScatteredBackground) {
  // Background pixels scattered in clumps and alone, so every neighbourhood case occurs; sizes
  // around the border widths.
  for (const auto& [w, h, share] : {std::tuple{40, 31, 3}, std::tuple{5, 5, 2}, std::tuple{4, 9, 2}, std::tuple{7, 6, 5},
                                    std::tuple{64, 3, 3}, std::tuple{2, 2, 1}}) {
    TBitmap32 bmp = Noise(w, h, true, unsigned(w * 31 + h));
    std::uint32_t r = 99;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        r = r * 1664525u + 1013904223u;
        if (x < 4 && y < 4) bmp.SetPixel(x, y, Color32(240, 240, 235));
        else if ((r >> 28) % unsigned(share + 1) == 0) bmp.SetPixel(x, y, Color32(235, std::uint8_t(245 - (r >> 29)), 240));
      }
    TBitmap32 expected = bmp;
    PlainTransparentBackground(expected);
    TXMLPicture::SetBackgroundTransparent(bmp, true);
    EXPECT_TRUE(bmp == expected) << w << " x " << h;
  }
}

namespace {

// The file decoded as libjpeg's plain RGB rows, each pixel made opaque ARGB: what the colour
// decoding stands for.
TBitmap32 LibjpegRgb(const std::string& bytes) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  TBitmap32 out(int(cinfo.output_width), int(cinfo.output_height));
  std::vector<JSAMPLE> row(std::size_t(cinfo.output_width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = int(cinfo.output_scanline);
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    for (int x = 0; x < out.Width(); ++x) out.SetPixel(x, y, Color32(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

}  // namespace

TEST(PictureFile, JpegDecodesToLibjpegsRgbToTheBit) {
  // Sizes that end inside a subsampled block, a single pixel, grey and colour files.
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const Case cases[] = {
      {"colour 31 x 23", JpegOf(Noise(31, 23, true, 5), false)},
      {"colour 17 x 9, quality 100", JpegOf(Noise(17, 9, true, 6), false, 100)},
      {"colour 1 x 1", JpegOf(Noise(1, 1, true, 8), false)},
      {"grey 13 x 7", JpegOf(Noise(13, 7, false, 9), true)},
      {"grey in colour 10 x 6", JpegOf(Noise(10, 6, false, 10), false, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(c.Bytes.data()), c.Bytes.size());
    const TBitmap32 expected = LibjpegRgb(c.Bytes);
    EXPECT_TRUE(DecodeJpeg(data, c.Name) == expected);
    EXPECT_TRUE(DecodePicture(data, c.Name, false).Colour == expected);
    // Kept grey where it is grey: the same pixels one byte each.
    const TDecodedPicture kept = DecodePicture(data, c.Name, true);
    EXPECT_TRUE((kept.IsGrey() ? Widened(kept.Grey) : kept.Colour) == expected);
  }
}

TEST_F(PictureTest, OriginalLetGoOnceItsTextureStandsComesBackFromTheFile) {
  FakeTextures textures;
  TXMLPicture::SetTextures(&textures);
  const std::string colourFile = Write("face.jpg", JpegOf(Noise(31, 23, true, 4), false));
  const std::string greyFile = Write("ceph.jpg", JpegOf(Noise(29, 19, false, 5), true));
  struct Case {
    IXMLPicture Picture;
    std::string File;
    FilterCase First, Then;
    std::size_t PixelBytes;
  };
  const Case cases[] = {
      {Photo, colourFile, kFilterCases[0], kFilterCases[2], 4},  // a photo's shown copy is always filtered
      {Photo, colourFile, kFilterCases[4], kFilterCases[0], 4},
      {Xray, greyFile, kFilterCases[2], kFilterCases[4], 1},
      {Xray, colourFile, kFilterCases[3], kFilterCases[0], 4},
  };
  for (const Case& c : cases) {
    const IXMLPicture& p = c.Picture;
    SCOPED_TRACE(p->NodeName() + ", " + c.File + ", " + c.First.Name + " then " + c.Then.Name);
    p->SetFilename(c.File);
    SetFilters(p, c.First);
    const TBitmap32 first = EagerShown(c.File, p->IsPhoto(), c.First);
    ASSERT_EQ(p->Load(), (TPoint{first.Width(), first.Height()}));
    ASSERT_TRUE(p->Prepare());
    ASSERT_NE(p->GetTextureId(), 0u);
    EXPECT_EQ(p->GetOriginalBitmap(), nullptr);
    EXPECT_EQ(p->GetOriginalGreyBitmap(), nullptr);
    // The shown picture and its texture, nothing more.
    EXPECT_EQ(p->DecodedBytes(), 2 * c.PixelBytes * std::size_t(first.Width() * first.Height()));
    EXPECT_TRUE(ShownOf(p) == first);

    // A filter change decodes the file again; going back gives the first bitmap to the bit.
    SetFilters(p, c.Then);
    p->UpdateBitmap();
    EXPECT_TRUE(ShownOf(p) == EagerShown(c.File, p->IsPhoto(), c.Then));
    SetFilters(p, c.First);
    p->UpdateBitmap();
    EXPECT_TRUE(ShownOf(p) == first);
    // Released (as the cache does) and drawn again: the same.
    p->Release();
    ASSERT_TRUE(p->Prepare());
    EXPECT_TRUE(ShownOf(p) == first);
    p->Release();
  }

  // The file gone after the first drawing: a filter change says so, the filters go back to those
  // of the picture shown, and the picture goes, as its next drawing would find; it is not tried
  // again until the file is there again, then with the filters it had.
  const TBitmap32 file = Noise(12, 8, true, 6);
  const std::string gone = Write("gone.jpg", JpegOf(file, false));
  Photo->SetFilename(gone);
  SetFilters(Photo, kFilterCases[2]);
  ASSERT_EQ(Photo->Load(), (TPoint{12, 8}));
  ASSERT_TRUE(Photo->Prepare());
  const TBitmap32 shown = ShownOf(Photo);
  fs::remove(gone);
  SetFilters(Photo, kFilterCases[1]);
  try {
    Photo->UpdateBitmap();
    ADD_FAILURE() << "no error";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("gone.jpg"), std::string::npos) << e.what();
  }
  const IXMLNode filters = Photo->FindChild("Filters");
  EXPECT_EQ(filters->ChildText("Invert"), "False");
  EXPECT_EQ(filters->ChildText("Brightness"), "40");
  EXPECT_EQ(filters->ChildText("Contrast"), "30");
  EXPECT_EQ(Photo->GetTextureId(), 0u);
  EXPECT_FALSE(Photo->HasPicture());
  EXPECT_FALSE(Photo->Prepare());
  Write("gone.jpg", JpegOf(file, false));
  ASSERT_TRUE(Photo->Prepare());
  EXPECT_TRUE(ShownOf(Photo) == shown);
  Photo->Release();
}

TEST_F(PictureTest, TwoStagesOfPhotoViewPicturesStayInTheCache) {
  FakeTextures textures;
  TXMLPicture::SetTextures(&textures);
  TPictureCache& cache = TPictureCache::Instance();
  const std::size_t budget = cache.Budget();
  // A clinic's 2000 x 3000 colour photo (shown copy and texture) and 3000 x 2400 grey X-ray (and
  // its texture) on each of two stages.
  EXPECT_GE(TPictureCache::DefaultBudget, 2 * (2000u * 3000u * 4u * 2u + 3000u * 2400u * 2u));

  // The same in small: a budget of just two stages' pictures serves going back from the cache.
  const std::string photoFile = Write("p.jpg", JpegOf(Noise(20, 30, true, 7), false));
  const std::string xrayFile = Write("x.jpg", JpegOf(Noise(30, 24, false, 8), true));
  std::vector<std::unique_ptr<TXMLDocument>> docs;
  std::vector<std::pair<IXMLPicture, IXMLPicture>> stages;
  for (int i = 0; i < 3; ++i) {
    docs.push_back(std::make_unique<TXMLDocument>());
    docs.back()->LoadFromString("<Lateral><Xray><Filename>" + xrayFile + "</Filename></Xray><Photo><Filename>" +
                                photoFile + "</Filename></Photo></Lateral>");
    const auto lateral = docs.back()->GetDocBinding<TestAnalysis>("Lateral");
    stages.emplace_back(lateral->FindChild("Xray")->As<TXMLPicture>(), lateral->FindChild("Photo")->As<TXMLPicture>());
    ASSERT_EQ(stages.back().first->Load(), (TPoint{30, 24}));
    ASSERT_EQ(stages.back().second->Load(), (TPoint{20, 30}));
  }
  cache.SetBudget(2 * (20 * 30 * 4 * 2 + 30 * 24 * 2));
  const auto show = [&](int i) {
    ASSERT_TRUE(stages[std::size_t(i)].second->Prepare());
    ASSERT_TRUE(stages[std::size_t(i)].first->Prepare());  // the reference picture
    EXPECT_LE(cache.Bytes(), cache.Budget());
  };
  show(0);
  show(1);
  const unsigned made = textures.Next;
  for (int k = 0; k < 4; ++k) show(k % 2);
  EXPECT_EQ(textures.Next, made);  // nothing decoded or uploaded again
  // A third stage pushes out the one shown longest ago, within the budget.
  show(2);
  EXPECT_FALSE(stages[0].first->IsDecoded() || stages[0].second->IsDecoded());
  EXPECT_TRUE(stages[1].first->IsDecoded() && stages[1].second->IsDecoded());
  stages.clear();
  docs.clear();
  cache.SetBudget(budget);
}

// --- Decoding ahead ---------------------------------------------------------------------------

// Pictures of documents of their own, as a patient's stages hold them, decoded ahead.
class PictureAhead : public PictureTest {
protected:
  void SetUp() override {
    PictureTest::SetUp();
    TXMLPicture::SetTextures(&Textures);
  }
  void TearDown() override {
    TPictureCache& cache = TPictureCache::Instance();
    cache.HoldAhead(false);
    Pictures.clear();
    Docs.clear();
    EXPECT_FALSE(cache.DecodingAhead()) << "a picture gone leaves nothing asked for it";
    cache.SetBudget(TPictureCache::DefaultBudget);
    PictureTest::TearDown();
  }
  IXMLPicture Add(const std::string& kind, const std::string& path) {
    Docs.push_back(std::make_unique<TXMLDocument>());
    Docs.back()->LoadFromString("<Lateral><" + kind + "><Filename>" + path + "</Filename></" + kind + "></Lateral>");
    IXMLPicture p = Docs.back()->GetDocBinding<TestAnalysis>("Lateral")->FindChild(kind)->As<TXMLPicture>();
    p->Load();
    Pictures.push_back(p);
    return p;
  }
  static void Foresee(const std::vector<IXMLPicture>& Shown, const std::vector<IXMLPicture>& Ahead) {
    std::vector<TXMLPicture*> shown, ahead;
    for (const IXMLPicture& p : Shown) shown.push_back(p.get());
    for (const IXMLPicture& p : Ahead) ahead.push_back(p.get());
    TPictureCache::Instance().Foresee(shown, ahead);
  }
  // Until the worker has nothing left, each picture it decoded taken as the view takes them.
  static void Drain() {
    TPictureCache& cache = TPictureCache::Instance();
    for (int i = 0; i < 10000 && cache.DecodingAhead(); ++i)
      if (!cache.AdoptDecoded()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(cache.DecodingAhead());
  }
  // Until N pictures wait decoded, none taken.
  static void WaitDecoded(std::size_t N) {
    TPictureCache& cache = TPictureCache::Instance();
    for (int i = 0; i < 10000 && cache.DecodedWaiting() < N; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(cache.DecodedWaiting(), N);
  }
  FakeTextures Textures;
  std::vector<std::unique_ptr<TXMLDocument>> Docs;
  std::vector<IXMLPicture> Pictures;
};

// A picture decoded ahead and taken while idle is the picture a drawing decodes at once: the same
// shown bitmap, kept grey or not alike, with its texture made; drawing it then decodes nothing.
TEST_F(PictureAhead, APictureDecodedAheadIsThePictureDecodedAtOnce) {
  const TBitmap32 grey = Noise(37, 29, false, 5), colour = Noise(31, 23, true, 6);
  const struct {
    const char* Name;
    std::string Bytes;
  } files[] = {
      {"grey.jpg", JpegOf(grey, true)},
      {"colour.jpg", JpegOf(colour, false)},
      {"greyrgb.jpg", JpegOf(grey, false, 100)},
      {"colour.bmp", BmpOf(colour)},
  };
  TPictureCache& cache = TPictureCache::Instance();
  for (const auto& file : files) {
    const std::string path = Write(file.Name, file.Bytes);
    for (const FilterCase& f : {kFilterCases[0], kFilterCases[3], kFilterCases[5]})
      for (const char* kind : {"Xray", "Photo"}) {
        SCOPED_TRACE(std::string(file.Name) + ", " + f.Name + ", " + kind);
        const IXMLPicture ahead = Add(kind, path), atOnce = Add(kind, path);
        SetFilters(ahead, f);
        SetFilters(atOnce, f);
        const std::size_t taken = cache.TakenAhead();
        Foresee({}, {ahead});
        Drain();
        EXPECT_EQ(cache.TakenAhead(), taken + 1);
        ASSERT_TRUE(ahead->IsDecoded());
        EXPECT_NE(ahead->GetTextureId(), 0u);
        EXPECT_TRUE(cache.Holds(ahead.get()));
        ASSERT_TRUE(atOnce->Prepare());
        EXPECT_EQ(ahead->IsGrey(), atOnce->IsGrey());
        EXPECT_TRUE(ShownOf(ahead) == ShownOf(atOnce));
        EXPECT_TRUE(ShownOf(ahead) == EagerShown(path, ahead->IsPhoto(), f));
        EXPECT_EQ(ahead->DecodedBytes(), atOnce->DecodedBytes());
        const unsigned made = Textures.Next;
        ASSERT_TRUE(ahead->Prepare());
        EXPECT_EQ(Textures.Next, made) << "drawn from what was decoded ahead";
        Pictures.clear();
        Docs.clear();
      }
  }
}

// A drawing never waits behind the pictures asked ahead: a picture asked and not begun is decoded
// by the drawing itself and the others stay asked; one decoded and waiting is taken by the drawing.
TEST_F(PictureAhead, ADrawingDecodesWhatIsNotBegunAndTakesWhatIsDecoded) {
  TPictureCache& cache = TPictureCache::Instance();
  const std::string a = Write("a.jpg", JpegOf(Noise(24, 20, false, 1), true));
  const std::string b = Write("b.jpg", JpegOf(Noise(24, 20, false, 2), true));
  const IXMLPicture first = Add("Xray", a), second = Add("Xray", b), third = Add("Xray", b);
  const std::size_t taken = cache.TakenAhead();
  cache.HoldAhead(true);
  Foresee({}, {first, second});
  ASSERT_TRUE(second->Prepare());
  EXPECT_EQ(cache.TakenAhead(), taken) << "decoded by the drawing";
  EXPECT_TRUE(ShownOf(second) == EagerShown(b, false, kFilterCases[0]));
  EXPECT_TRUE(cache.DecodingAhead()) << "the first is still asked";
  cache.HoldAhead(false);
  WaitDecoded(1);
  ASSERT_TRUE(first->Prepare());
  EXPECT_EQ(cache.TakenAhead(), taken + 1) << "taken by the drawing";
  EXPECT_TRUE(ShownOf(first) == EagerShown(a, false, kFilterCases[0]));
  EXPECT_FALSE(cache.DecodingAhead());
  // Asked again for pictures decoded already, nothing is decoded.
  Foresee({first}, {second, third});
  Drain();
  EXPECT_EQ(cache.TakenAhead(), taken + 2);
  EXPECT_TRUE(ShownOf(third) == ShownOf(second));
}

// A truncated file asked ahead (a careless copy, an archive cut short) fails on the worker as it
// fails when drawn: the first drawing says why, naming the file, the later ones draw nothing and
// say nothing, the document keeps its text, and the picture is not asked ahead again.
TEST_F(PictureAhead, ATruncatedFileAskedAheadFailsAtItsFirstDrawingAsWhenDrawnAtOnce) {
  TPictureCache& cache = TPictureCache::Instance();
  const std::string jpeg = JpegOf(Noise(64, 48, false), true);
  const std::string path = Write("cut-ahead.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
  const IXMLPicture ahead = Add("Xray", path);
  const std::string before = XmlNodeToString(ahead);
  const std::size_t taken = cache.TakenAhead();
  Foresee({}, {ahead});
  Drain();
  EXPECT_EQ(cache.TakenAhead(), taken);
  EXPECT_FALSE(ahead->IsDecoded());
  try {
    ahead->Prepare();
    ADD_FAILURE() << "decoded a truncated file";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("cut-ahead.jpg"), std::string::npos) << e.what();
  }
  for (int frame = 0; frame < 3; ++frame) {
    bool prepared = true;
    EXPECT_NO_THROW(prepared = ahead->Prepare());
    EXPECT_FALSE(prepared);
  }
  Foresee({}, {ahead});
  EXPECT_FALSE(cache.DecodingAhead()) << "not asked again";
  EXPECT_FALSE(cache.Holds(ahead.get()));
  EXPECT_EQ(ahead->GetTextureId(), 0u);
  EXPECT_EQ(XmlNodeToString(ahead), before);
}

// Pictures asked ahead whose document closes, at any point of their decoding, never reach the
// pictures of the document opened after it (made, often, at the same addresses): each of those
// shows its own file, whether decoded ahead or when drawn, and the document keeps its text.
TEST_F(PictureAhead, ADocumentClosedWhileDecodingAheadLeavesTheNextOneItsOwnPictures) {
  TPictureCache& cache = TPictureCache::Instance();
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) files.push_back(Write("f" + std::to_string(i) + ".jpg", JpegOf(Noise(40, 30, false, 20 + i), true)));
  enum class EClosed { Asked, Decoding, Decoded };
  for (const EClosed closed : {EClosed::Asked, EClosed::Decoding, EClosed::Decoded})
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(int(closed) * 10 + round);
      cache.HoldAhead(closed == EClosed::Asked);
      std::vector<IXMLPicture> old;
      for (int i = 0; i < 3; ++i) old.push_back(Add("Xray", files[std::size_t(i)]));
      Foresee({}, old);
      if (closed == EClosed::Decoded) WaitDecoded(3);
      old.clear();
      Pictures.clear();
      Docs.clear();
      EXPECT_EQ(cache.DecodedWaiting(), 0u);
      cache.HoldAhead(false);
      // The next document: the other files, in the same places.
      std::vector<IXMLPicture> next;
      for (int i = 3; i < 6; ++i) next.push_back(Add("Xray", files[std::size_t(i)]));
      std::vector<std::string> texts;
      for (const IXMLPicture& q : next) texts.push_back(XmlNodeToString(q));
      Foresee({next[0]}, {next[1], next[2]});
      ASSERT_TRUE(next[0]->Prepare());
      Drain();
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(next[std::size_t(i)]->Prepare());
        EXPECT_TRUE(ShownOf(next[std::size_t(i)]) == EagerShown(files[std::size_t(i + 3)], false, kFilterCases[0])) << i;
        EXPECT_EQ(XmlNodeToString(next[std::size_t(i)]), texts[std::size_t(i)]);
      }
      Pictures.clear();
      Docs.clear();
    }
}

// A file rewritten after its picture was decoded ahead is decoded again: before the picture is
// taken (by the view or by a drawing) and after it.
TEST_F(PictureAhead, AFileChangedAfterItsDecodeAheadIsDecodedAgain) {
  TPictureCache& cache = TPictureCache::Instance();
  // The same size of file, and of picture, for both contents.
  const std::string before = BmpOf(Noise(30, 20, false, 31)), after = BmpOf(Noise(30, 20, false, 32));
  ASSERT_EQ(before.size(), after.size());
  enum class EWhen { BeforeTheViewTakesIt, BeforeADrawingTakesIt, AfterItIsTaken };
  for (const EWhen when : {EWhen::BeforeTheViewTakesIt, EWhen::BeforeADrawingTakesIt, EWhen::AfterItIsTaken}) {
    SCOPED_TRACE(int(when));
    const std::string path = Write("changing.bmp", before);
    const TBitmap32 old = EagerShown(path, false, kFilterCases[0]);
    const IXMLPicture picture = Add("Xray", path);
    Foresee({}, {picture});
    WaitDecoded(1);
    if (when == EWhen::AfterItIsTaken) {
      Drain();
      ASSERT_TRUE(picture->IsDecoded());
      EXPECT_TRUE(ShownOf(picture) == old);
    }
    Write("changing.bmp", after);
    const TBitmap32 now = EagerShown(path, false, kFilterCases[0]);
    ASSERT_FALSE(now == old);
    if (when == EWhen::BeforeTheViewTakesIt) {
      Drain();
      EXPECT_FALSE(picture->IsDecoded()) << "not taken: the file is another";
    }
    ASSERT_TRUE(picture->Prepare());
    EXPECT_TRUE(ShownOf(picture) == now);
    EXPECT_FALSE(cache.DecodingAhead());
    Pictures.clear();
    Docs.clear();
  }
}

// What is decoded ahead fits the budget beside the pictures shown, which it never pushes out, and
// the pictures more likely to be drawn before it; the pictures neither shown nor foreseen go first,
// then the foreseen from the least likely.
TEST_F(PictureAhead, PicturesDecodedAheadStayWithinTheBudgetAndNeverPushOutTheShown) {
  TPictureCache& cache = TPictureCache::Instance();
  // A 20 x 20 grey X-ray takes 400 bytes and its texture 400 more.
  std::vector<IXMLPicture> p;
  for (int i = 0; i < 6; ++i) p.push_back(Add("Xray", Write("b" + std::to_string(i) + ".jpg", JpegOf(Noise(20, 20, false, 40 + i), true))));
  const IXMLPicture &old = p[0], &shown = p[1], &other = p[5];
  const auto decoded = [&] {
    std::vector<bool> d;
    for (const IXMLPicture& q : p) d.push_back(q->IsDecoded());
    return d;
  };
  struct TCase {
    const char* Name;
    std::size_t Budget;
    std::vector<IXMLPicture> Shown;
    std::vector<bool> Decoded;  // of old, shown, ahead 2, 3, 4, other
  };
  const TCase cases[] = {
      {"two ahead fit: the old one goes", 3 * 800, {shown}, {false, true, true, true, false, false}},
      {"three ahead fit beside the old one", 5 * 800, {shown}, {true, true, true, true, true, false}},
      {"the shown fill it", 2 * 800, {shown, old}, {true, true, false, false, false, false}},
      {"a budget below the shown one", 400, {shown}, {false, true, false, false, false, false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const IXMLPicture& q : p) q->Release();
    cache.SetBudget(c.Budget);
    ASSERT_TRUE(old->Prepare());
    ASSERT_TRUE(shown->Prepare());
    Foresee(c.Shown, {p[2], p[3], p[4]});
    Drain();
    EXPECT_EQ(decoded(), c.Decoded);
    EXPECT_LE(cache.Bytes(), std::max(c.Budget, shown->DecodedBytes()));
  }
  // Decoded for a request since given up, a picture is kept only where there is room.
  cache.SetBudget(2 * 800);
  for (const IXMLPicture& q : p) q->Release();
  ASSERT_TRUE(old->Prepare());
  ASSERT_TRUE(shown->Prepare());
  Foresee({shown}, {p[2]});
  WaitDecoded(1);
  Foresee({shown, old}, {});
  Drain();
  EXPECT_EQ(decoded(), (std::vector<bool>{true, true, false, false, false, false}));
  // A picture drawn that is neither pushes out the least likely foreseen one.
  cache.SetBudget(3 * 800);
  for (const IXMLPicture& q : p) q->Release();
  ASSERT_TRUE(shown->Prepare());
  Foresee({shown}, {p[2], p[3]});
  Drain();
  ASSERT_TRUE(other->Prepare());
  EXPECT_EQ(decoded(), (std::vector<bool>{false, true, true, false, false, true}));
}

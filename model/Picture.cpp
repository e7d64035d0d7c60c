#include "model/Picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

#include "model/Environment.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/PictureCache.h"
#include "model/PictureFile.h"
#include "model/StringLib.h"

namespace {

IPictureTextures* gTextures = nullptr;

bool FileExists(const std::string& name) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(name, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// A filter value: an empty or missing text counts as 0.
int FilterInteger(const IXMLNode& filters, std::string_view name) {
  if (!filters) return 0;
  const std::string text = filters->ChildText(name);
  const std::string trimmed = TrimBlanks(text);
  std::string_view t = trimmed;
  if (t.empty()) return 0;
  if (t.size() > 1 && t.front() == '+' && t[1] != '-') t.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size())
    throw EConvertError("the picture filter \"" + std::string(name) + "\" holds \"" + text +
                        "\", which is not an integer");
  return value;
}

std::uint8_t ClampByte(double v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v > 255) return 255;
  return std::uint8_t(v);
}

// Integer division rounding towards minus infinity.
int FloorDiv(int a, int b) {
  const int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// (Sum + 4) / 8 rounded to the nearest integer, halves to even, clamped to 0..255: a sharpened
// value in integers.
std::uint8_t SharpenedValue(int Sum) {
  const int t = Sum + 4;
  int q = FloorDiv(t, 8);
  const int r = t - 8 * q;
  if (r > 4 || (r == 4 && (q & 1) != 0)) ++q;
  return std::uint8_t(std::clamp(q, 0, 255));
}

// The integer tables of the sharpening with that strength: the centre's and a neighbour's weight.
void SharpenTables(int Sharpness_percent, std::array<int, 256>& wt, std::array<int, 256>& nt) {
  // Worked example for the strength 40: k = 60, W(100) = 1333, N(100) = 67, so a flat area of
  // 100 gives s = 1333 - 8 * 67 = 797 and (797 + 4) / 8 = 100.125, which rounds to 100.
  const int k = std::max(100 - Sharpness_percent, 1);
  for (int v = 0; v < 256; ++v) {
    wt[v] = int(RoundHalfEven(800.0 * v / k));
    nt[v] = FloorDiv(wt[v] - 8 * v + 4, 8);
  }
}

// The parent of the installation folder when that folder is named "quarn4" (any case), else "".
std::string InstallationParent(const std::string& appPath) {
  std::filesystem::path p(NormalizePathSeparators(appPath));
  if (!p.has_filename()) p = p.parent_path();
  if (Lower(p.filename().string()) != "quarn4") return {};
  return p.parent_path().string();
}

// Densities that give a resolution: an absolute unit and positive, finite values.
bool HasDensity(const TImageInfo& info) {
  return info.Units != JFIFUnits::juNo && std::isfinite(info.XdensityDPI) && std::isfinite(info.YdensityDPI) &&
         info.XdensityDPI > 0 && info.YdensityDPI > 0;
}

void SetDensityDPI(TImageInfo& info) {
  const double f = info.Units == JFIFUnits::juDPC ? 2.54 : 1.0;
  info.XdensityDPI = info.Xdensity * f;
  info.YdensityDPI = info.Ydensity * f;
}

// The first bytes of a file; fewer when the file is shorter.
std::size_t ReadHead(const std::string& file, std::uint8_t* buffer, std::size_t size) {
  // A named pipe would hold the open until someone writes to it.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  in.read(reinterpret_cast<char*>(buffer), std::streamsize(size));
  return std::size_t(in.gcount());
}

std::int32_t I32(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                      (std::uint32_t(p[3]) << 24));
}

// An EXIF resolution: a rational of one component at least; false when missing or malformed.
bool ReadExifRational(ExifData* data, ExifTag tag, double& value) {
  ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], tag);
  if (!e || e->format != EXIF_FORMAT_RATIONAL || e->components < 1 || !e->data || e->size < 8) return false;
  const ExifRational r = exif_get_rational(e->data, exif_data_get_byte_order(data));
  value = r.denominator == 0 ? 0.0 : double(r.numerator) / double(r.denominator);
  return true;
}

}  // namespace

// --- Translation ------------------------------------------------------------------------------

double TXMLTranslation::GetX() const { return StrToFloatDot(ChildText("X")); }
double TXMLTranslation::GetY() const { return StrToFloatDot(ChildText("Y")); }
void TXMLTranslation::SetX(double Value) { SetChildText("X", FloatToStrDot(Value)); }
void TXMLTranslation::SetY(double Value) { SetChildText("Y", FloatToStrDot(Value)); }

// --- Picture ----------------------------------------------------------------------------------

void TXMLPicture::AfterConstruction() { RegisterChildNode<TXMLTranslation>("Translation"); }

void TXMLPicture::SetTextures(IPictureTextures* Textures) { gTextures = Textures; }
IPictureTextures* TXMLPicture::Textures() { return gTextures; }

unsigned IPictureTextures::CreateTexture(const TBitmap8& Bitmap) {
  TBitmap32 colour(Bitmap.Width(), Bitmap.Height());
  const auto& g = Bitmap.Pixels();
  TColor32* c = colour.Empty() ? nullptr : colour.ScanLine(0);
  for (std::size_t i = 0; i < g.size(); ++i) c[i] = Color32(g[i], g[i], g[i]);
  return CreateTexture(colour);
}

struct TXMLPicture::TFilters {
  bool Invert = false;
  int Brightness = 0;
  int Contrast = 0;
  int Sharpen = 0;
};

TXMLPicture::TFilters TXMLPicture::ReadFilters() const {
  const IXMLNode filters = FindChild("Filters");
  TFilters f;
  f.Invert = filters && filters->ChildText("Invert") == "True";
  f.Brightness = FilterInteger(filters, "Brightness");
  f.Contrast = FilterInteger(filters, "Contrast");
  f.Sharpen = FilterInteger(filters, "SharpenPercent");
  return f;
}

TXMLPicture::~TXMLPicture() {
  if (FCacheKnows) TPictureCache::Instance().Remove(this);
}

void TXMLPicture::DeleteTexture() {
  if (FTextureId != 0 && gTextures) gTextures->DeleteTexture(FTextureId);
  FTextureId = 0;
}

void TXMLPicture::MakeTexture() {
  if (!gTextures) return;
  if (FGreyBitmap) FTextureId = gTextures->CreateTexture(*FGreyBitmap);
  else if (FBitmap) FTextureId = gTextures->CreateTexture(*FBitmap);
  // A texture freed and made again may take the same name.
  static std::uint64_t decodes = 0;
  FTextureStamp = ++decodes;
}

void TXMLPicture::FreeDecoded() {
  FFromFile = false;
  FOriginalDropped = false;
  FBitmap.reset();
  FOriginalBitmap.reset();
  FGreyBitmap.reset();
  FOriginalGreyBitmap.reset();
  DeleteTexture();
}

void TXMLPicture::Release() {
  if (FCacheKnows) TPictureCache::Instance().Remove(this);
  FreeDecoded();
}

void TXMLPicture::SetBitmap(std::unique_ptr<TBitmap32> Bitmap) {
  FGreyBitmap.reset();
  FBitmap = std::move(Bitmap);
  // Without a shown bitmap nor one to filter, the picture is taken away.
  if (!FBitmap && !FOriginalBitmap && !FOriginalGreyBitmap && !FOriginalDropped) FLoadedFilename.clear();
}

void TXMLPicture::SetOriginalBitmap(std::unique_ptr<TBitmap32> Bitmap) {
  FFromFile = false;
  FOriginalDropped = false;
  FOriginalGreyBitmap.reset();
  FOriginalBitmap = std::move(Bitmap);
}

bool TXMLPicture::HasPicture() const {
  return IsDecoded() || FOriginalBitmap || FOriginalGreyBitmap || (!FLoadedFilename.empty() && !FDecodeFailed);
}

std::size_t TXMLPicture::DecodedBytes() const {
  std::size_t bytes = 0;
  if (FOriginalBitmap) bytes += FOriginalBitmap->Pixels().size() * 4;
  if (FBitmap && FBitmap != FOriginalBitmap) bytes += FBitmap->Pixels().size() * 4;
  if (FOriginalGreyBitmap) bytes += FOriginalGreyBitmap->Pixels().size();
  if (FGreyBitmap && FGreyBitmap != FOriginalGreyBitmap) bytes += FGreyBitmap->Pixels().size();
  if (FTextureId != 0) {
    if (FGreyBitmap) bytes += FGreyBitmap->Pixels().size();
    else if (FBitmap) bytes += FBitmap->Pixels().size() * 4;
  }
  return bytes;
}

void TXMLPicture::Clean() {
  Release();
  FLoadedFilename.clear();
  FDecodeFailed = false;
  SetChildText("Filename", "");
  SetChildText("ResolutionX", "72");
  SetChildText("ResolutionY", "72");
  SetChildText("Enlargement", "0");
}

std::string TXMLPicture::GetFilename() const { return ChildText("Filename"); }
void TXMLPicture::SetFilename(std::string_view Value) { SetChildText("Filename", Value); }

TPoint TXMLPicture::FindFile(const std::string& Path) {
  const TPictureSize size = ReadPictureSize(Path);
  ReadFilters();  // a filter that is not an integer would fail at the first drawing
  FLoadedFilename = Path;
  FFileSize = {size.Width, size.Height};
  return FFileSize;
}

void TXMLPicture::DecodeFailed() {
  // A picture that cannot be decoded is not shown at all, nor tried again at every frame.
  FDecodeFailed = true;
  FFailedStamp = FileStampOf(FLoadedFilename);
  Release();
}

void TXMLPicture::Decode() {
  TDecodedPicture decoded;
  TFileStamp stamp;
  try {
    // A photo keeps 32 bits for its transparent background.
    decoded = ReadPictureFile(FLoadedFilename, !IsPhoto(), &stamp);
  } catch (...) {
    DecodeFailed();
    throw;
  }
  FStamp = stamp;
  KeepOriginal(std::move(decoded));
}

namespace {
constexpr std::array<std::string_view, 4> kFilterNames = {"Invert", "Brightness", "Contrast", "SharpenPercent"};
}  // namespace

void TXMLPicture::KeepShownFilters() {
  const IXMLNode filters = FindChild("Filters");
  FShownFilters.clear();
  for (const std::string_view name : kFilterNames)
    FShownFilters.push_back(filters ? filters->ChildText(name) : std::string());
}

void TXMLPicture::RestoreShownFilters() {
  const IXMLNode filters = FindChild("Filters");
  if (!filters || !IsDecoded() || FShownFilters.size() != kFilterNames.size()) return;
  for (std::size_t i = 0; i < kFilterNames.size(); ++i)
    if (filters->FindChild(kFilterNames[i]) && filters->ChildText(kFilterNames[i]) != FShownFilters[i])
      filters->SetChildText(kFilterNames[i], FShownFilters[i]);
}

void TXMLPicture::KeepOriginal(TDecodedPicture Decoded) {
  FFileSize = {Decoded.Width(), Decoded.Height()};
  FFromFile = true;
  FOriginalDropped = false;
  if (Decoded.IsGrey()) FOriginalGreyBitmap = std::make_shared<TBitmap8>(std::move(Decoded.Grey));
  else FOriginalBitmap = std::make_shared<TBitmap32>(std::move(Decoded.Colour));
}

bool TXMLPicture::Prepare() {
  if (!FLoadedFilename.empty()) {
    if (FFromFile) {
      // Replaced, rewritten, cut or gone since it was decoded: what is kept is not the file's.
      if (!FileStillMatches(FLoadedFilename, FStamp)) Release();
    } else if (FDecodeFailed && FileStampOf(FLoadedFilename) != FFailedStamp) {
      FDecodeFailed = false;  // another file now: it may be readable
    }
  }
  if (!IsDecoded()) {
    if (!FOriginalBitmap && !FOriginalGreyBitmap) {
      if (FLoadedFilename.empty() || FDecodeFailed) return false;
      if (!TakeAhead()) Decode();
    }
    try {
      UpdateBitmap();
    } catch (...) {
      TPictureCache::Instance().Use(this, DecodedBytes());  // the decoded picture stays bounded
      throw;
    }
  } else if (FTextureId == 0) {
    MakeTexture();
  }
  TPictureCache::Instance().Use(this, DecodedBytes());
  return IsDecoded();
}

bool TXMLPicture::AheadFile(std::string& File, bool& KeepGrey) const {
  if (FLoadedFilename.empty() || FDecodeFailed || IsDecoded() || FOriginalBitmap || FOriginalGreyBitmap ||
      FOriginalDropped)
    return false;
  File = FLoadedFilename;
  KeepGrey = !IsPhoto();  // as Decode
  return true;
}

std::size_t TXMLPicture::AheadBytes() const {
  if (IsDecoded() || FOriginalBitmap || FOriginalGreyBitmap) return DecodedBytes();
  // The shown bitmap and its texture; an X-ray or a model is mostly grey.
  return std::size_t(std::max(FFileSize.X, 0)) * std::size_t(std::max(FFileSize.Y, 0)) * (IsPhoto() ? 4 : 1) * 2;
}

bool TXMLPicture::AdoptAhead(const std::string& File, TDecodedPicture Decoded, TFileStamp Stamp) {
  if (File != FLoadedFilename || FDecodeFailed || IsDecoded() || FOriginalBitmap || FOriginalGreyBitmap ||
      FOriginalDropped || !FileStillMatches(File, Stamp))
    return false;
  try {
    ReadFilters();
  } catch (const EConvertError&) {
    return false;  // said when it is drawn
  }
  FStamp = Stamp;
  KeepOriginal(std::move(Decoded));
  try {
    UpdateBitmap();
  } catch (...) {
    FreeDecoded();
    return false;
  }
  return true;
}

bool TXMLPicture::TakeAhead() {
  std::optional<TPictureCache::TDecoded> ahead = TPictureCache::Instance().TakeDecoded(this);
  if (!ahead || ahead->File != FLoadedFilename || !FileStillMatches(ahead->File, ahead->Stamp)) return false;
  FStamp = ahead->Stamp;
  KeepOriginal(std::move(ahead->Picture));
  return true;
}

TPoint TXMLPicture::Load() {
  Release();
  FLoadedFilename.clear();
  FDecodeFailed = false;
  const std::string name = GetFilename();
  if (!FileExists(name)) return {};
  return FindFile(name);
}

TPoint TXMLPicture::LoadEx(const IXMLEnvironment& Environment, const std::string& AppPath) {
  TPictureFolders folders;
  if (Environment) {
    if (IsXray()) folders.XrayPath = Environment->GetPropertyText("Data.XrayPath");
    else if (IsPhoto()) folders.PhotoPath = Environment->GetPropertyText("Data.PhotoPath");
    else if (IsModel()) folders.ModelPath = Environment->GetPropertyText("Data.ModelPath");
  }
  return LoadEx(folders, AppPath);
}

TPoint TXMLPicture::LoadEx(const TPictureFolders& Folders, const std::string& AppPath) {
  std::string folder;
  if (IsXray()) folder = Folders.XrayPath;
  else if (IsPhoto()) folder = Folders.PhotoPath;
  else if (IsModel()) folder = Folders.ModelPath;
  Release();
  FLoadedFilename.clear();
  FDecodeFailed = false;

  const std::string stored = GetFilename();
  std::string found = stored;
  bool ok;
  if (folder.empty())  // no folder set: not the root of the file system either
    ok = FileExists(stored);
  else
    ok = FindFileInPath(found, stored, NormalizePathSeparators(folder));
  if (!ok) {
    const std::string parent = InstallationParent(AppPath);
    if (!parent.empty()) ok = FindFileInPath(found, stored, parent);
  }
  if (!ok) return {};
  return FindFile(found);
}

void TXMLPicture::UpdateBitmap() {
  const TFilters f = ReadFilters();
  if (!FOriginalBitmap && !FOriginalGreyBitmap) {
    if (!FOriginalDropped) return;
    TDecodedPicture decoded;
    TFileStamp stamp;
    try {
      decoded = ReadPictureFile(FLoadedFilename, !IsPhoto(), &stamp);
    } catch (...) {
      // The filters stay those of the picture shown, which stays while its file is the same.
      RestoreShownFilters();
      if (FileStampOf(FLoadedFilename) != FStamp) DecodeFailed();
      throw;
    }
    FStamp = stamp;
    KeepOriginal(std::move(decoded));
  }
  TLUT lut = GetBrightnessContrastLUT(f.Brightness, f.Contrast);
  if (f.Invert) InvertLUT(lut);
  const bool identity = IsIdentityLUT(lut);
  // The stored percentage only switches sharpening on; its strength is fixed.
  const bool unchanged = f.Sharpen <= 0 && identity;
  // Once a texture shows the picture, an original that the file gives again is not kept beside
  // the filtered copy: the filters work in it and a filter change decodes anew.
  const bool consume = FFromFile && gTextures;

  if (FOriginalGreyBitmap) {
    if (unchanged) {
      FGreyBitmap = FOriginalGreyBitmap;
    } else {
      std::shared_ptr<TBitmap8> bitmap;
      if (f.Sharpen > 0) {
        bitmap = std::make_shared<TBitmap8>();
        Sharpen(*bitmap, *FOriginalGreyBitmap, 40);
        ApplyLUT(*bitmap, *bitmap, lut);
      } else if (consume) {
        bitmap = FOriginalGreyBitmap;
        ApplyLUT(*bitmap, *bitmap, lut);
      } else {
        bitmap = std::make_shared<TBitmap8>();
        ApplyLUT(*bitmap, *FOriginalGreyBitmap, lut);
      }
      FGreyBitmap = std::move(bitmap);
      if (consume) {
        FOriginalGreyBitmap.reset();
        FOriginalDropped = true;
      }
    }
    FBitmap.reset();
  } else if (unchanged && !IsPhoto()) {
    FBitmap = FOriginalBitmap;
    FGreyBitmap.reset();
  } else {
    std::shared_ptr<TBitmap32> bitmap;
    if (f.Sharpen > 0) {
      bitmap = std::make_shared<TBitmap32>();
      Sharpen(*bitmap, *FOriginalBitmap, 40);
      if (!identity) ApplyLUT(*bitmap, *bitmap, lut);
    } else if (consume) {
      bitmap = FOriginalBitmap;
      if (!identity) ApplyLUT(*bitmap, *bitmap, lut);
    } else {
      bitmap = std::make_shared<TBitmap32>(*FOriginalBitmap);
      if (!identity) ApplyLUT(*bitmap, *bitmap, lut);
    }
    if (IsPhoto()) SetBackgroundTransparent(*bitmap, true);
    FBitmap = std::move(bitmap);
    FGreyBitmap.reset();
    if (consume) {
      FOriginalBitmap.reset();
      FOriginalDropped = true;
    }
  }

  KeepShownFilters();
  if (gTextures) {
    DeleteTexture();
    MakeTexture();
  }
  TPictureCache& cache = TPictureCache::Instance();
  if (cache.Holds(this)) cache.Use(this, DecodedBytes());
}

TResolution TXMLPicture::FindResolution() const {
  TResolution result;
  FindResolution(result);
  return result;
}

bool TXMLPicture::FindResolution(TResolution& Result) const {
  Result = {DefaultResolution, DefaultResolution};
  const std::string name = GetFilename();
  const std::string ext = Lower(std::filesystem::path(name).extension().string());
  TImageInfo info;
  bool found = false;
  if (ext == ".bmp") {
    found = BmpInfoDecode(name, info) && HasDensity(info);
  } else if (ext == ".jpg" || ext == ".jpeg") {
    found = JFIFDecode(name, info) && HasDensity(info);
    if (!found) {
      info = TImageInfo();
      found = EXIFDecode(name, info) && HasDensity(info);
    }
  }
  if (found) Result = {info.XdensityDPI, info.YdensityDPI};
  return found;
}

bool TXMLPicture::IsCameraDefaultResolution(const TResolution& Resolution) {
  // A BMP's pixels per metre give 72 only to about 0.01.
  return std::abs(Resolution.X - DefaultResolution) < 0.05 && std::abs(Resolution.Y - DefaultResolution) < 0.05;
}

IXMLTranslation TXMLPicture::GetTranslation() const {
  const IXMLNode node = FindChild("Translation");
  return node ? node->As<TXMLTranslation>() : nullptr;
}

double TXMLPicture::ChildReal(std::string_view Name) const { return StrToFloatDot(ChildText(Name)); }

double TXMLPicture::GetEnlargement() const { return ChildReal("Enlargement"); }
void TXMLPicture::SetEnlargement(double Value) { SetChildText("Enlargement", FloatToStrDot(RoundToDecimals(1, Value))); }
double TXMLPicture::GetResolutionX() const { return ChildReal("ResolutionX"); }
void TXMLPicture::SetResolutionX(double Value) { SetChildText("ResolutionX", FloatToStrDot(Value)); }
double TXMLPicture::GetResolutionY() const { return ChildReal("ResolutionY"); }
void TXMLPicture::SetResolutionY(double Value) { SetChildText("ResolutionY", FloatToStrDot(Value)); }
double TXMLPicture::GetRotation() const { return ChildReal("Rotation"); }
void TXMLPicture::SetRotation(double Value) { SetChildText("Rotation", FloatToStrDot(Value)); }
bool TXMLPicture::GetMirror() const { return ChildText("Mirror") == "True"; }
void TXMLPicture::SetMirror(bool Value) { SetChildText("Mirror", Value ? "True" : "False"); }

TPoint TXMLPicture::GetDimension() {
  if (FBitmap) return {FBitmap->Width(), FBitmap->Height()};
  if (FGreyBitmap) return {FGreyBitmap->Width(), FGreyBitmap->Height()};
  // Decoded but not shown (the shown bitmap was taken away): loaded anew, as without a picture.
  if (!FOriginalBitmap && !FOriginalGreyBitmap && !FLoadedFilename.empty() && !FDecodeFailed) return FFileSize;
  return Load();
}

bool TXMLPicture::IsLoaded() const { return HasPicture() && GetFilename() == FLoadedFilename; }

// --- Filters ----------------------------------------------------------------------------------

void TXMLPicture::SetBackgroundTransparent(TBitmap32& Bmp, bool State) {
  const int w = Bmp.Width();
  const int h = Bmp.Height();
  if (!State) {
    for (int y = 0; y < h; ++y) {
      TColor32* line = Bmp.ScanLine(y);
      for (int x = 0; x < w; ++x) line[x] |= 0xFF000000u;
    }
    return;
  }
  if (Bmp.Empty()) return;

  // A picture smaller than the corner takes what it has of it.
  const int cw = std::min(w, 4);
  const int ch = std::min(h, 4);
  int sr = 0, sg = 0, sb = 0;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const TColor32 c = Bmp.Pixel(x, y);
      sr += RedComponent(c);
      sg += GreenComponent(c);
      sb += BlueComponent(c);
    }
  const double n = cw * ch;
  const int br = int(RoundHalfEven(sr / n));
  const int bg = int(RoundHalfEven(sg / n));
  const int bb = int(RoundHalfEven(sb / n));

  // |v - b| < 20 as one unsigned comparison, without branches, so that the loops vectorise.
  const auto near = [](int v, int b) { return unsigned(v - b + 19) < 39u; };
  for (int y = 0; y < h; ++y) {
    TColor32* line = Bmp.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const TColor32 c = line[x];
      const bool background = near(RedComponent(c), br) & near(GreenComponent(c), bg) & near(BlueComponent(c), bb);
      line[x] = background ? c & 0x00FFFFFFu : c;
    }
  }

  // Setting 64 or 255 never makes a pixel transparent, so which pixels are transparent is known
  // before the softening: a pixel has one within one step when the 3 x 3 box about it holds one,
  // within two steps when the 5 x 5 box does. The boxes are taken row-wise, then column-wise.
  // Per pixel of the five rows about the current one: bit 0 a transparent pixel within one
  // column, bit 1 within two columns, same row; a row's marks are made as it comes into reach.
  if (w < 5 || h < 5) return;
  std::vector<std::uint8_t> across(std::size_t(w) * 5);
  const auto mark = [&](int y) {
    const TColor32* line = Bmp.ScanLine(y);
    std::uint8_t* a = across.data() + std::size_t(y % 5) * std::size_t(w);
    for (int x = 2; x < w - 2; ++x) {
      const bool one = ((line[x - 1] >> 24) == 0) | ((line[x] >> 24) == 0) | ((line[x + 1] >> 24) == 0);
      const bool two = one | ((line[x - 2] >> 24) == 0) | ((line[x + 2] >> 24) == 0);
      a[x] = std::uint8_t(int(one) | (int(two) << 1));
    }
  };
  for (int y = 0; y < 4; ++y) mark(y);
  for (int y = 2; y < h - 2; ++y) {
    mark(y + 2);
    TColor32* line = Bmp.ScanLine(y);
    const auto row = [&](int k) { return across.data() + std::size_t(k % 5) * std::size_t(w); };
    const std::uint8_t* a0 = row(y);
    const std::uint8_t* am1 = row(y - 1);
    const std::uint8_t* ap1 = row(y + 1);
    const std::uint8_t* am2 = row(y - 2);
    const std::uint8_t* ap2 = row(y + 2);
    for (int x = 2; x < w - 2; ++x) {
      const TColor32 c = line[x];
      const TColor32 alpha = c >> 24;
      const bool near1 = ((am1[x] | a0[x] | ap1[x]) & 1) != 0;
      const bool near2 = ((am2[x] | am1[x] | a0[x] | ap1[x] | ap2[x]) & 2) != 0;
      // A transparent pixel stays so; beside one the seam is half-transparent, further out opaque.
      const TColor32 seam = alpha == 0 ? 0 : near1 ? 64 : near2 ? 255 : alpha;
      line[x] = (c & 0x00FFFFFFu) | (seam << 24);
    }
  }
}

namespace {

// The 3 x 3 sharpening over either kind of bitmap: borders copied, every inner pixel from Inner
// (the centre, its eight neighbours and the two tables).
template <class TBitmap, class TInner>
void SharpenBitmap(TBitmap& Dst, const TBitmap& Src, int Sharpness_percent, TInner Inner) {
  if (&Dst == &Src) {
    const TBitmap copy = Src;
    SharpenBitmap(Dst, copy, Sharpness_percent, Inner);
    return;
  }
  const int w = Src.Width();
  const int h = Src.Height();
  if (w < 3 || h < 3) {
    Dst = Src;
    return;
  }
  Dst.Allocate(w, h);  // every pixel is written below
  std::array<int, 256> wt{}, nt{};
  SharpenTables(Sharpness_percent, wt, nt);

  for (int y = 0; y < h; ++y) {
    const auto* s = Src.ScanLine(y);
    auto* d = Dst.ScanLine(y);
    if (y == 0 || y == h - 1) {
      std::copy(s, s + w, d);
      continue;
    }
    d[0] = s[0];
    d[w - 1] = s[w - 1];
    const auto* up = Src.ScanLine(y - 1);
    const auto* down = Src.ScanLine(y + 1);
    for (int x = 1; x < w - 1; ++x)
      d[x] = Inner(s[x], {up[x - 1], up[x], up[x + 1], s[x - 1], s[x + 1], down[x - 1], down[x], down[x + 1]}, wt, nt);
  }
}

}  // namespace

void TXMLPicture::Sharpen(TBitmap32& Dst, const TBitmap32& Src, int Sharpness_percent) {
  SharpenBitmap(Dst, Src, Sharpness_percent,
                [](TColor32 c, const std::array<TColor32, 8>& around, const std::array<int, 256>& wt,
                   const std::array<int, 256>& nt) {
                  std::uint8_t out[3];
                  for (int channel = 0; channel < 3; ++channel) {
                    const int shift = 16 - 8 * channel;
                    int sum = wt[(c >> shift) & 0xFF];
                    for (const TColor32 a : around) sum -= nt[(a >> shift) & 0xFF];
                    out[channel] = SharpenedValue(sum);
                  }
                  return Color32(out[0], out[1], out[2], AlphaComponent(c));
                });
}

void TXMLPicture::Sharpen(TBitmap8& Dst, const TBitmap8& Src, int Sharpness_percent) {
  SharpenBitmap(Dst, Src, Sharpness_percent,
                [](std::uint8_t c, const std::array<std::uint8_t, 8>& around, const std::array<int, 256>& wt,
                   const std::array<int, 256>& nt) {
                  int sum = wt[c];
                  for (const std::uint8_t a : around) sum -= nt[a];
                  return SharpenedValue(sum);
                });
}

TXMLPicture::TLUT TXMLPicture::GetBrightnessContrastLUT(int Brightness, int Contrast) {
  const double b = Brightness / 255.0;
  const double c = Contrast / 127.0;
  const double g = c < 0 ? 1 + c : (c == 1 ? 127.0 : 1 / (1 - c));
  TLUT lut{};
  for (int i = 0; i < 256; ++i) {
    const double x = i / 256.0;
    const double hv = b < 0 ? x * (1 + b) : x + b * (1 - x);
    double l = hv > 0.5 ? 1 - hv : hv;
    if (l < 0) l = 0;
    const double m = 0.5 * std::pow(2 * l, g);
    const double value = hv > 0.5 ? 1 - m : m;
    lut[i] = ClampByte(RoundHalfEven(value * 256));
  }
  return lut;
}

void TXMLPicture::InvertLUT(TLUT& LUT) {
  for (auto& e : LUT) e = std::uint8_t(255 - e);
}

void TXMLPicture::ApplyLUT(TBitmap32& Dst, const TBitmap32& Src, const TLUT& LUT) {
  if (&Dst != &Src && (Dst.Width() != Src.Width() || Dst.Height() != Src.Height()))
    Dst.Allocate(Src.Width(), Src.Height());  // every pixel is written below
  for (int y = 0; y < Src.Height(); ++y) {
    const TColor32* s = Src.ScanLine(y);
    TColor32* d = Dst.ScanLine(y);
    for (int x = 0; x < Src.Width(); ++x) {
      const TColor32 c = s[x];
      d[x] = Color32(LUT[RedComponent(c)], LUT[GreenComponent(c)], LUT[BlueComponent(c)], AlphaComponent(c));
    }
  }
}

void TXMLPicture::ApplyLUT(TBitmap8& Dst, const TBitmap8& Src, const TLUT& LUT) {
  if (&Dst != &Src && (Dst.Width() != Src.Width() || Dst.Height() != Src.Height()))
    Dst.Allocate(Src.Width(), Src.Height());  // every pixel is written below
  const std::uint8_t* s = Src.Empty() ? nullptr : Src.ScanLine(0);
  std::uint8_t* d = Dst.Empty() ? nullptr : Dst.ScanLine(0);
  for (std::size_t i = 0, n = Src.Pixels().size(); i < n; ++i) d[i] = LUT[s[i]];
}

bool TXMLPicture::IsIdentityLUT(const TLUT& LUT) {
  for (int i = 0; i < 256; ++i)
    if (LUT[i] != i) return false;
  return true;
}

// --- Header readers ---------------------------------------------------------------------------

bool TXMLPicture::BmpInfoDecode(const std::string& Filename, TImageInfo& Info) {
  std::uint8_t head[54];
  if (ReadHead(Filename, head, sizeof head) != sizeof head || head[0] != 'B' || head[1] != 'M') return false;
  const std::int32_t px = I32(head + 38);
  const std::int32_t py = I32(head + 42);
  if (px == 0) return false;
  Info.Units = JFIFUnits::juDPI;
  Info.Xdensity = Info.XdensityDPI = px * 0.0254;
  Info.Ydensity = Info.YdensityDPI = (py != 0 ? py : px) * 0.0254;
  return true;
}

bool TXMLPicture::JFIFDecode(const std::string& Filename, TImageInfo& Info) {
  std::uint8_t head[32];
  const std::size_t n = ReadHead(Filename, head, sizeof head);
  static constexpr std::uint8_t kTag[5] = {'J', 'F', 'I', 'F', 0};
  const std::uint8_t* at = std::search(head, head + n, kTag, kTag + 5);
  // The fields end 13 bytes behind the "J"; all of them must lie within what was read.
  if (at == head + n || std::size_t(at - head) + 13 >= n) return false;
  Info.VersionMajor = at[5];
  Info.VersionMinor = at[6];
  Info.Units = at[7] == 1 ? JFIFUnits::juDPI : at[7] == 2 ? JFIFUnits::juDPC : JFIFUnits::juNo;
  Info.Xdensity = (at[8] << 8) | at[9];
  Info.Ydensity = (at[10] << 8) | at[11];
  Info.Xthumbnail = at[12];
  Info.Ythumbnail = at[13];
  SetDensityDPI(Info);
  return true;
}

bool TXMLPicture::EXIFDecode(const std::string& Filename, TImageInfo& Info) {
  ExifLoader* loader = exif_loader_new();
  if (!loader) return false;
  exif_loader_write_file(loader, Filename.c_str());
  const unsigned char* buffer = nullptr;
  unsigned int size = 0;
  exif_loader_get_buf(loader, &buffer, &size);
  bool ok = false;
  if (buffer && size > 0) {
    if (ExifData* data = exif_data_new()) {
      // With defaults added, libexif would report 72 dpi for a file that states no resolution.
      exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
      exif_data_load_data(data, buffer, size);
      double x = 0, y = 0;
      if (ReadExifRational(data, EXIF_TAG_X_RESOLUTION, x) && ReadExifRational(data, EXIF_TAG_Y_RESOLUTION, y)) {
        int unit = 0;
        if (ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_RESOLUTION_UNIT);
            e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2)
          unit = exif_get_short(e->data, exif_data_get_byte_order(data));
        Info.Units = unit == 2 ? JFIFUnits::juDPI : unit == 3 ? JFIFUnits::juDPC : JFIFUnits::juNo;
        Info.Xdensity = x;
        Info.Ydensity = y;
        SetDensityDPI(Info);
        ok = true;
      }
      exif_data_unref(data);
    }
  }
  exif_loader_unref(loader);
  return ok;
}

#pragma once
// The picture node: an "Xray", "Photo" or "Model" element of a landmark analysis.
//
// The element stores the file name and how the picture is shown (mirror, enlargement,
// resolution, rotation, translation, filters). Loading only finds the file and reads its size
// from the header; the pixels are decoded, filtered and made a texture when the picture is first
// drawn (Prepare). The last pictures prepared stay decoded in a bounded cache (PictureCache.h);
// the others keep no bitmaps. A greyscale X-ray or model stays one byte a pixel (the grey
// bitmaps); a photo, and any picture with colour, is 32-bit. Textures are made by whoever
// installs an IPictureTextures (display/ does, for the current OpenGL context); without one the
// texture id stays 0, so the model decodes and filters pictures without any graphics library.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/Bitmap32.h"
#include "model/Bitmap8.h"
#include "model/PictureFile.h"
#include "model/XMLNode.h"

// Width and height in pixels.
struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Dots per inch in both directions.
struct TResolution {
  double X = 0;
  double Y = 0;
  bool operator==(const TResolution&) const = default;
};

enum class JFIFUnits { juNo, juDPI, juDPC };

// Header facts of one picture file. The densities are in Units; the DPI values in dots per inch
// (juNo leaves them as they are: then they only give the aspect ratio).
class TImageInfo {
public:
  std::uint8_t VersionMajor = 0;
  std::uint8_t VersionMinor = 0;
  JFIFUnits Units = JFIFUnits::juNo;
  double Xdensity = 0;
  double Ydensity = 0;
  double XdensityDPI = 0;
  double YdensityDPI = 0;
  std::uint8_t Xthumbnail = 0;
  std::uint8_t Ythumbnail = 0;
};

// The picture folders of the settings ("Data.XrayPath", "Data.PhotoPath", "Data.ModelPath").
struct TPictureFolders {
  std::string XrayPath;
  std::string PhotoPath;
  std::string ModelPath;
};

// Makes and deletes the textures of pictures, in the views' rendering context: the maker makes
// it current itself, so the callers of Load, LoadEx, UpdateBitmap and Clean need none.
class IPictureTextures {
public:
  virtual ~IPictureTextures() = default;
  // A new texture holding the bitmap; 0 when none could be made.
  virtual unsigned CreateTexture(const TBitmap32& Bitmap) = 0;
  // The same for a grey bitmap; by default through its 32-bit copy.
  virtual unsigned CreateTexture(const TBitmap8& Bitmap);
  virtual void DeleteTexture(unsigned TextureId) = 0;
};

// The "Translation" child of a picture: "X" and "Y", reals with "." as separator.
class TXMLTranslation : public TXMLNode {
public:
  // Raise EConvertError when the text is not a number (also when it is empty or missing).
  double GetX() const;
  double GetY() const;
  // Store the value as it comes; a missing child is appended.
  void SetX(double Value);
  void SetY(double Value);
};

class TXMLPicture : public TXMLNode {
public:
  using TLUT = std::array<std::uint8_t, 256>;

  ~TXMLPicture() override;

  bool IsPhoto() const { return NodeName() == "Photo"; }
  bool IsXray() const { return NodeName() == "Xray"; }
  bool IsModel() const { return NodeName() == "Model"; }

  // Frees both bitmaps and the texture, then resets the element: "Filename" empty,
  // "ResolutionX" and "ResolutionY" 72, "Enlargement" 0.
  void Clean();

  // The filtered picture that is shown, when it is 32-bit; null while none is decoded and for
  // a grey picture.
  TBitmap32* GetBitmap() const { return FBitmap.get(); }
  void SetBitmap(std::unique_ptr<TBitmap32> Bitmap);
  // The picture as decoded, when it is 32-bit; null while none is decoded and for a grey picture.
  // With textures installed, an original decoded from the file is not kept beside a filtered
  // copy (a photo's always is one): then null too, and a filter change decodes the file again.
  TBitmap32* GetOriginalBitmap() const { return FOriginalBitmap.get(); }
  void SetOriginalBitmap(std::unique_ptr<TBitmap32> Bitmap);
  // The same for a grey picture (one byte a pixel); null otherwise.
  const TBitmap8* GetGreyBitmap() const { return FGreyBitmap.get(); }
  const TBitmap8* GetOriginalGreyBitmap() const { return FOriginalGreyBitmap.get(); }
  // True while the decoded picture is a grey one.
  bool IsGrey() const { return FOriginalGreyBitmap || FGreyBitmap; }

  // A picture to show: a file was found whose header was readable and which has not failed to
  // decode since, or a bitmap was set. What "has a bitmap" meant before pictures were decoded
  // on demand.
  bool HasPicture() const;
  // True while the shown bitmap is in memory (decoded and filtered).
  bool IsDecoded() const { return FBitmap || FGreyBitmap; }

  // Decodes the found file, filters it and makes its texture, whichever of these is not done
  // yet, and marks the picture as the one used last in the cache (which may release others:
  // the view's rendering context must be current). True when there is a shown bitmap. A picture
  // decoded from its file is kept only while the file is the one it was decoded from (one stat
  // a call); a file replaced, rewritten, truncated or deleted since is decoded anew. Raises
  // EFileError the first time the file cannot be decoded; later calls answer false without
  // trying again until the file changes or the picture is loaded anew. A filter text that is
  // not an integer raises EConvertError. The picture decoded ahead of it (PictureCache.h) from
  // the file as it is now is taken in place of a decode.
  bool Prepare();
  // Frees the bitmaps and the texture but keeps the file found: the next Prepare decodes again.
  void Release();
  // The bytes the decoded bitmaps and the texture take.
  std::size_t DecodedBytes() const;

  // The text of "Filename" as it is: "P1 /a.bmp" and "P1/a.bmp" are two files here.
  std::string GetFilename() const;
  // Stores the path as given.
  void SetFilename(std::string_view Value);

  // Finds the file that "Filename" names, exactly, and reads its size from the header; the
  // pixels wait for Prepare. Frees what was decoded before. Answers the size; (0, 0) when the
  // file does not exist. A file whose header cannot be read leaves the picture unloaded and
  // raises EFileError; a filter text that is not an integer raises EConvertError and leaves the
  // picture unloaded.
  TPoint Load();
  // As Load, but a file that is not at its stored path is searched below the picture kind's
  // folder, then (when the installation folder is named "quarn4", in any letter case) below the
  // installation folder's parent; the shortest tail of the stored path that exists wins.
  // "Filename" keeps its text. Raises what the settings raise for a missing folder key.
  TPoint LoadEx(const IXMLEnvironment& Environment, const std::string& AppPath);
  TPoint LoadEx(const TPictureFolders& Folders, const std::string& AppPath);

  // Rebuilds the shown bitmap (and its texture) from the decoded one with the filters; nothing
  // while none is decoded (Prepare filters then). A filter text that is not an integer raises
  // EConvertError, decoded or not. An original let go once its texture stood is decoded again
  // from the file; a file that cannot be read then raises EFileError, and the element's filters
  // go back to those of the picture shown, so that they never tell another picture than the one
  // drawn; the picture stays shown while its file is unchanged, and goes (as at a drawing) when
  // the file was replaced or deleted.
  void UpdateBitmap();

  // A resolution that the header gives without telling the picture's scale: 72 dots per inch,
  // what cameras and most programs write whatever was photographed.
  static bool IsCameraDefaultResolution(const TResolution& Resolution);

  // The resolution stored in the header of the file "Filename" names: BMP header, else for JPEG
  // the JFIF header, then the EXIF data. A header without a unit (aspect ratio only) or with a
  // zero density gives none; without one the answer is (72, 72).
  TResolution FindResolution() const;
  // The same into Result; false when the header gave none and Result is the default.
  bool FindResolution(TResolution& Result) const;
  static constexpr double DefaultResolution = 72;

  // The "Translation" child; null when the element has none.
  IXMLTranslation GetTranslation() const;

  // Reals raise EConvertError on a text that is not a number (also an empty or missing one).
  double GetEnlargement() const;
  // Stored rounded to one decimal.
  void SetEnlargement(double Value);
  double GetResolutionX() const;
  void SetResolutionX(double Value);
  double GetResolutionY() const;
  void SetResolutionY(double Value);
  double GetRotation() const;
  void SetRotation(double Value);
  // True exactly when "Mirror" holds "True"; false when it is missing.
  bool GetMirror() const;
  void SetMirror(bool Value);

  // The picture's size: the shown bitmap's, else the found file's header's; with neither, Load
  // runs and its answer (or error) is returned. Never decodes.
  TPoint GetDimension();

  // 0 when there is no texture.
  unsigned GetTextureId() const { return FTextureId; }
  void SetTextureId(unsigned Value) { FTextureId = Value; }
  // Differs from every earlier answer of any picture once its texture was made anew (a decode, a
  // filter): what was drawn of it before shows it no longer.
  std::uint64_t TextureStamp() const { return FTextureStamp; }

  // State false: every pixel opaque. State true: pixels close to the colour of the top-left
  // 4 x 4 corner become transparent, and opaque pixels beside them half-transparent (a seam).
  static void SetBackgroundTransparent(TBitmap32& Bmp, bool State);

  // True when the picture (HasPicture) was loaded from the file "Filename" names now (a file
  // found elsewhere by LoadEx does not count).
  bool IsLoaded() const;

  // --- The filters and header readers, usable on their own ---------------------------------

  // 3 x 3 sharpening of Src into Dst (resized to Src); strength in percent, 99 at most counts.
  // A picture less than 3 pixels wide or high is copied unchanged. The grey one gives for every
  // pixel what the 32-bit one gives for each channel of that grey.
  static void Sharpen(TBitmap32& Dst, const TBitmap32& Src, int Sharpness_percent);
  static void Sharpen(TBitmap8& Dst, const TBitmap8& Src, int Sharpness_percent);
  // Brightness in -255..255, contrast in -127..127 (0 and 0 give the identity).
  static TLUT GetBrightnessContrastLUT(int Brightness, int Contrast);
  static void InvertLUT(TLUT& LUT);
  // Dst (resized to Src) := Src with red, green and blue mapped through the table, alpha kept.
  static void ApplyLUT(TBitmap32& Dst, const TBitmap32& Src, const TLUT& LUT);
  static void ApplyLUT(TBitmap8& Dst, const TBitmap8& Src, const TLUT& LUT);
  // True for the table that maps every value to itself.
  static bool IsIdentityLUT(const TLUT& LUT);
  // The resolution fields of a BMP file's information header. False when the file is not a BMP
  // with a complete header or holds no horizontal resolution.
  static bool BmpInfoDecode(const std::string& Filename, TImageInfo& Info);
  // The resolution in a JPEG file's EXIF data. False when there is no EXIF data or no valid
  // X and Y resolution in it.
  static bool EXIFDecode(const std::string& Filename, TImageInfo& Info);
  // The JFIF header within the first 32 bytes of the file. False when it is not there whole.
  static bool JFIFDecode(const std::string& Filename, TImageInfo& Info);

  // The process's texture maker; null (the default) means pictures get no textures.
  static void SetTextures(IPictureTextures* Textures);
  static IPictureTextures* Textures();

protected:
  void AfterConstruction() override;

private:
  struct TFilters;
  TFilters ReadFilters() const;
  TPoint FindFile(const std::string& Path);
  void Decode();
  void KeepOriginal(TDecodedPicture Decoded);
  void FreeDecoded();
  void DeleteTexture();
  void MakeTexture();
  void DecodeFailed();
  void KeepShownFilters();
  void RestoreShownFilters();
  double ChildReal(std::string_view Name) const;
  // Decoding ahead (TPictureCache): the file to decode and how, when the picture has one found and
  // nothing decoded; the bytes it would take decoded, with its texture; the picture decoded ahead
  // from File taken (filtered, its texture made) while it still names that file and the file is
  // the one read then; the one the drawing finds waiting taken in place of a decode.
  bool AheadFile(std::string& File, bool& KeepGrey) const;
  std::size_t AheadBytes() const;
  bool AdoptAhead(const std::string& File, TDecodedPicture Decoded, TFileStamp Stamp);
  bool TakeAhead();
  friend class TPictureCache;

  std::uint32_t FTextureId = 0;
  std::uint64_t FTextureStamp = 0;
  // The shown bitmaps share the originals when no filter changes a pixel.
  std::shared_ptr<TBitmap32> FBitmap;
  std::shared_ptr<TBitmap32> FOriginalBitmap;
  std::shared_ptr<TBitmap8> FGreyBitmap;
  std::shared_ptr<TBitmap8> FOriginalGreyBitmap;
  // The path of the file found; empty when none.
  std::string FLoadedFilename;
  // The found file's size from its header.
  TPoint FFileSize;
  // The found file could not be decoded (reported once), and its stamp then: a change tries anew.
  bool FDecodeFailed = false;
  TFileStamp FFailedStamp;
  // The file as it was when the originals were decoded from it.
  TFileStamp FStamp;
  // The texts of "Filters" ("Invert", "Brightness", "Contrast", "SharpenPercent") that the shown
  // bitmap was made with; empty while none was made. A missing child is held as "".
  std::vector<std::string> FShownFilters;
  // The originals were decoded from the found file, which gives them again.
  bool FFromFile = false;
  // The original was let go once the filtered copy and its texture stood; the file gives it.
  bool FOriginalDropped = false;
  // The cache has held the picture or asked ahead for it: it must be told when the picture goes.
  // Pictures of documents loaded off the main thread never are.
  bool FCacheKnows = false;
};

#pragma once
// The picture node: an "Xray", "Photo" or "Model" element of a landmark analysis.
//
// The element stores the file name and how the picture is shown (mirror, enlargement,
// resolution, rotation, translation, filters). The node keeps in memory the picture as loaded,
// its filtered copy and the id of the texture made from that copy. Textures are made by whoever
// installs an IPictureTextures (display/ does, for the current OpenGL context); without one the
// texture id stays 0, so the model loads and filters pictures without any graphics library.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/Bitmap32.h"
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

// Makes and deletes the textures of pictures. Both are called with the view's rendering context
// current (the caller of Load, LoadEx, UpdateBitmap and Clean sees to that).
class IPictureTextures {
public:
  virtual ~IPictureTextures() = default;
  // A new texture holding the bitmap; 0 when none could be made.
  virtual unsigned CreateTexture(const TBitmap32& Bitmap) = 0;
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

  bool IsPhoto() const { return NodeName() == "Photo"; }
  bool IsXray() const { return NodeName() == "Xray"; }
  bool IsModel() const { return NodeName() == "Model"; }

  // Frees both bitmaps and the texture, then resets the element: "Filename" empty,
  // "ResolutionX" and "ResolutionY" 72, "Enlargement" 0.
  void Clean();

  // The filtered picture that is shown; null while none is loaded.
  TBitmap32* GetBitmap() const { return FBitmap.get(); }
  void SetBitmap(std::unique_ptr<TBitmap32> Bitmap) { FBitmap = std::move(Bitmap); }
  // The picture as loaded; null while none is loaded.
  TBitmap32* GetOriginalBitmap() const { return FOriginalBitmap.get(); }
  void SetOriginalBitmap(std::unique_ptr<TBitmap32> Bitmap) { FOriginalBitmap = std::move(Bitmap); }

  // The text of "Filename" with its separators normalised ("\" of Windows files becomes "/").
  std::string GetFilename() const;
  // Stores the path as given.
  void SetFilename(std::string_view Value);

  // Loads the file that "Filename" names, exactly, and filters it. Answers the bitmap's size;
  // (0, 0) and no bitmap when the file does not exist. A file that exists but cannot be decoded
  // leaves the picture unloaded (no bitmaps, no texture) and raises EFileError; a filter text
  // that is not an integer raises EConvertError and leaves no shown bitmap and no texture.
  TPoint Load();
  // As Load, but a file that is not at its stored path is searched below the picture kind's
  // folder, then (when the installation folder is named "quarn4", in any letter case) below the
  // installation folder's parent; the shortest tail of the stored path that exists wins.
  // "Filename" keeps its text. Raises what the settings raise for a missing folder key.
  TPoint LoadEx(const IXMLEnvironment& Environment, const std::string& AppPath);
  TPoint LoadEx(const TPictureFolders& Folders, const std::string& AppPath);

  // Rebuilds the shown bitmap (and its texture) from the loaded one with the filters; nothing
  // without a loaded picture. A filter text that is not an integer raises EConvertError.
  void UpdateBitmap();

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

  // The shown bitmap's size; without one, Load runs and its answer (or error) is returned.
  TPoint GetDimension();

  // 0 when there is no texture.
  unsigned GetTextureId() const { return FTextureId; }
  void SetTextureId(unsigned Value) { FTextureId = Value; }

  // State false: every pixel opaque. State true: pixels close to the colour of the top-left
  // 4 x 4 corner become transparent, and opaque pixels beside them half-transparent (a seam).
  static void SetBackgroundTransparent(TBitmap32& Bmp, bool State);

  // True when the shown bitmap was loaded from the file "Filename" names now (a file found
  // elsewhere by LoadEx does not count).
  bool IsLoaded() const;

  // --- The filters and header readers, usable on their own ---------------------------------

  // 3 x 3 sharpening of Src into Dst (resized to Src); strength in percent, 99 at most counts.
  // A picture less than 3 pixels wide or high is copied unchanged.
  static void Sharpen(TBitmap32& Dst, const TBitmap32& Src, int Sharpness_percent);
  // Brightness in -255..255, contrast in -127..127 (0 and 0 give the identity).
  static TLUT GetBrightnessContrastLUT(int Brightness, int Contrast);
  static void InvertLUT(TLUT& LUT);
  // Dst (resized to Src) := Src with red, green and blue mapped through the table, alpha kept.
  static void ApplyLUT(TBitmap32& Dst, const TBitmap32& Src, const TLUT& LUT);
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
  TPoint LoadFile(const std::string& Path);
  void DeleteTexture();
  double ChildReal(std::string_view Name) const;

  std::uint32_t FTextureId = 0;
  std::unique_ptr<TBitmap32> FBitmap;
  std::unique_ptr<TBitmap32> FOriginalBitmap;
  std::string FLoadedFilename;
};

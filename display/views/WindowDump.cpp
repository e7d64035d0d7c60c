/*
 * Encodes a view's frame as a BMP in memory, patches the resolution fields of its header and only
 * then writes the bytes out, so the target file never exists without its scale.
 */
#include "display/views/WindowDump.h"

#include <QBuffer>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <exception>

#include "display/views/OGLComponent.h"
#include "model/AtomicFile.h"

namespace {

// Stores the lowest byte first, whatever the byte order of the host.
void PutLE32(QByteArray& Bytes, int Offset, std::int32_t Value) {
  const auto v = static_cast<std::uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Bytes[Offset + i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

int PixelsPerMetre(double Dpi) {
  // The default rounding mode rounds halves to the even neighbour.
  return int(std::nearbyint(Dpi / 2.54 * 100));
}

bool SaveControlAsBitmap(const std::string& FileName, TQOGLComponent& Control, std::string& ErrorText, double DpiX,
                         double DpiY) {
  // Remains as the text if something outside the try block below throws.
  ErrorText = "Error";
  // Not a frame shown only until the paints pause.
  const QImage image = Control.SettledFrame().convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) {
    ErrorText = "The view shows nothing that could be saved";
    return false;
  }
  if (!std::isfinite(DpiX) || !std::isfinite(DpiY) || DpiX <= 0 || DpiY <= 0) {
    ErrorText = "The view's scale cannot be written into the picture";
    return false;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The two fields patched below take up bytes 38 to 45, so fewer than 46 bytes cannot hold them.
  if (!image.save(&buffer, "BMP") || bytes.size() < 46) {
    ErrorText = "The view's picture could not be encoded as BMP";
    return false;
  }
  PutLE32(bytes, 38, PixelsPerMetre(DpiX));
  PutLE32(bytes, 42, PixelsPerMetre(DpiY));
  try {
    WriteFileAtomically(FileName, std::string_view(bytes.constData(), std::size_t(bytes.size())));
  } catch (const std::exception& e) {
    ErrorText = e.what();
    return false;
  }
  ErrorText.clear();
  return true;
}

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit {

enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

// A font: family, size in points, weight and slant. The system font is a CJK-capable sans
// family (WenQuanYi Micro Hei), so Chinese texts never miss glyphs.
class Font {
 public:
  Font() : Font(systemFont(17)) {}

  static Font systemFont(double size, FontWeight weight = FontWeight::Regular);
  static Font boldSystemFont(double size) { return systemFont(size, FontWeight::Bold); }
  static Font italicSystemFont(double size);
  // A font by its platform name ("HelveticaNeue", "HelveticaNeue-Bold", "PingFangSC-Regular",
  // "Arial-BoldMT", ...), mapped to an installed family of the same kind; nullopt for names
  // that no mapping knows.
  static std::optional<Font> named(const std::string& name, double size);
  // Opens the text stack (Pango, fontconfig, the system font with its Latin and CJK faces) and
  // the drawing library, so that the first text laid out does not wait for them. Any thread;
  // later calls do nothing.
  static void preload();
  // The fonts the interface's text takes: the system font at 10 to 20 points, regular and bold
  // (semibold is drawn bold), the bars' titles and buttons (17 points) first.
  static std::vector<Font> interfaceFonts();
  // Prepares the interface's fonts for Chinese and for Latin text (Pango resolves a size and
  // weight separately for each), one at a time, so that text on the main thread never has
  // them resolved: Pango does that with two threads of its own, and making a thread waits for
  // the dynamic loader's lock as long as another thread opens a library (the web engine's, while
  // the first web page is pushed: 45 ms and more). It waits itself for a library being opened
  // before it takes the text stack, so that the main thread's text never waits behind it.
  // Stops early once `ending` answers true; a later call goes on where it stopped. Any thread
  // but the main one: the host runs it after its first frame (kit/host/Host.cpp).
  static void prepareInterfaceFonts(const std::function<bool()>& ending = {});

  const std::string& fontName() const { return fontName_; }
  const std::string& familyName() const { return family_; }
  double pointSize() const { return size_; }
  FontWeight weight() const { return weight_; }
  bool isBold() const { return weight_ >= FontWeight::Semibold; }
  bool isItalic() const { return italic_; }
  Font withSize(double size) const;

  // Metrics in points (from the installed font at this size).
  double ascender() const;
  double descender() const;  // negative, as the platform's
  double lineHeight() const;
  double capHeight() const;
  double xHeight() const;

  bool operator==(const Font& o) const {
    return family_ == o.family_ && size_ == o.size_ && weight_ == o.weight_ && italic_ == o.italic_;
  }

  // Pango font description text, e.g. "WenQuanYi Micro Hei Bold 17px" (for the renderer).
  std::string pangoDescription() const;

 private:
  Font(std::string fontName, std::string family, double size, FontWeight weight, bool italic)
      : fontName_(std::move(fontName)), family_(std::move(family)), size_(size), weight_(weight), italic_(italic) {}
  std::string fontName_;
  std::string family_;
  double size_ = 17;
  FontWeight weight_ = FontWeight::Regular;
  bool italic_ = false;
};

}  // namespace kit

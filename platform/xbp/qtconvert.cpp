/*
 * Translates colour numbers, compound font names, captions and pointer ids into their Qt
 * counterparts, and a Qt font back into a name. A font name is split at its first dot into size
 * and family, style words are peeled off the family's end, and what remains goes through a cached
 * lookup of installed families. That cache has its own mutex; system colours and font families are
 * asked of the running Qt application.
 */
#include "platform/xbp/qtconvert.h"

#include "platform/value/collation.h"
#include "platform/xbp/appevent.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>

#include <array>
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>

namespace xb::xbp {
namespace {


// Cuts word and the separator before it off the end of s, whatever the case of s; word itself must
// be given in lower case. "Arial Bold" with "bold" becomes "Arial", while "Semibold" and a bare
// "bold" stay, since a space or dot must precede the word.
bool endsWithWord(std::string& s, std::string_view word)
{
    std::string l = lowerUtf8(s);
    if (l.size() > word.size() && l.compare(l.size() - word.size(), word.size(), word) == 0 &&
        (l[l.size() - word.size() - 1] == ' ' || l[l.size() - word.size() - 1] == '.')) {
        s.resize(s.size() - word.size() - 1);
        return true;
    }
    return false;
}

// The name's pattern is tested before the database, so "Courier New" gives a monospace family even
// where it is installed under its own name. Other names come back unchanged when installed, else
// as the first installed sans family; the second candidate is the answer when neither is there.
QString lookUpInstalledFamily(const std::string& family)
{
    static const char* const kSans[] = {"Liberation Sans", "DejaVu Sans"};
    static const char* const kMono[] = {"Liberation Mono", "DejaVu Sans Mono"};
    static const char* const kSerif[] = {"Liberation Serif", "DejaVu Serif"};
    std::string l = lowerUtf8(family);
    const char* const* choice = kSans;
    if (l.find("courier") != std::string::npos || l.find("mono") != std::string::npos ||
        l.find("console") != std::string::npos)
        choice = kMono;
    else if (l.find("times") != std::string::npos || l.find("roman") != std::string::npos)
        choice = kSerif;
    else if (QFontDatabase::hasFamily(QString::fromStdString(family)))
        return QString::fromStdString(family);
    for (int i = 0; i < 2; ++i)
        if (QFontDatabase::hasFamily(choice[i]))
            return choice[i];
    return choice[1];
}

// Asking the font database goes to fontconfig each time, and windows and the wait pointer ask for the same
// few names over and over: each name is looked up once a run (the program adds no fonts while it runs).
QString installedFamily(const std::string& family)
{
    static std::mutex mutex;
    static std::unordered_map<std::string, QString> known;
    {
        std::lock_guard lock(mutex);
        if (auto it = known.find(family); it != known.end())
            return it->second;
    }
    // The lookup runs without the lock, so two threads may both look up a new name; emplace keeps
    // the entry stored first and both get that one.
    QString found = lookUpInstalledFamily(family);
    std::lock_guard lock(mutex);
    return known.emplace(family, found).first->second;
}

}  // namespace

QColor colorFromXb(int c)
{
    if (c == xbe::clr::DEFAULT)
        return {};
    // Bit 24 marks an RGB value with red in the lowest byte: 0x10000FF gives 255, 0, 0. Negative
    // numbers such as -17 have that bit set too, hence the test for c > 0.
    if (c > 0 && (c & 0x1000000))
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    static constexpr std::array<std::array<int, 3>, 16> kPalette{{
        {0, 0, 0},     {0, 0, 255},   {255, 0, 0},   {255, 0, 255}, {0, 255, 0},   {0, 255, 255},
        {255, 255, 0}, {0, 0, 0},     {128, 128, 128}, {0, 0, 128}, {128, 0, 0},   {128, 0, 128},
        {0, 128, 0},   {0, 128, 128}, {128, 128, 0}, {192, 192, 192},
    }};
    if (c == xbe::clr::WHITE)
        return Qt::white;
    if (c == xbe::clr::BLACK)
        return Qt::black;
    if (c == xbe::clr::BACKGROUND)
        return QGuiApplication::palette().color(QPalette::Window);
    // System colours: the roles of the current palette that stand for them.
    static constexpr std::pair<int, QPalette::ColorRole> kSystem[] = {
        {-17, QPalette::PlaceholderText}, {-20, QPalette::Highlight}, {-32, QPalette::Highlight},
        {-34, QPalette::Mid},             {-46, QPalette::ButtonText}, {-53, QPalette::Button},
        {-56, QPalette::ToolTipText},     {-57, QPalette::ToolTipBase},
    };
    for (auto [number, role] : kSystem)
        if (c == number)
            return QGuiApplication::palette().color(role);
    // Negative numbers down to -63 without a row above take the window's text colour; those
    // further down end as an invalid colour.
    if (c < 0 && c > -64)
        return QGuiApplication::palette().color(QPalette::WindowText);
    if (c >= 0 && c < 16)
        return QColor(kPalette[c][0], kPalette[c][1], kPalette[c][2]);
    return {};
}

QFont fontFromCompoundName(const std::string& name, bool* ok)
{
    QFont f;
    auto dot = name.find('.');
    int points = 0;
    bool good = dot != std::string::npos && dot > 0;
    for (size_t i = 0; good && i < dot; ++i)
        good = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (good)
        points = std::stoi(name.substr(0, dot));
    std::string family = good ? name.substr(dot + 1) : std::string();
    bool bold = false, italic = false, underline = false, strikeOut = false, fixed = false;
    // Style words may stand in any order, so passes repeat until one finds nothing: "Arial Bold
    // Italic" loses Italic in the first pass, Bold in the second, and the third ends the loop.
    for (bool again = true; again;) {
        again = false;
        if (endsWithWord(family, "normal"))
            again = true;
        if (endsWithWord(family, "bold"))
            bold = again = true;
        if (endsWithWord(family, "italic"))
            italic = again = true;
        if (endsWithWord(family, "bolditalic"))
            bold = italic = again = true;
        // The font object's underscore and strike-out attributes travel in the name as words of their own.
        if (endsWithWord(family, "underscore"))
            underline = again = true;
        if (endsWithWord(family, "strikeout"))
            strikeOut = again = true;
        if (endsWithWord(family, "fixed"))
            fixed = again = true;
    }
    // "0.Arial" and "8." fail here; the caller then gets a default font and ok set to false.
    good = good && points > 0 && !family.empty();
    if (ok)
        *ok = good;
    if (!good)
        return f;
    f.setFamily(installedFamily(family));
    f.setPointSize(points);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    // Fixed pitch is only a wish to the font matcher: a family without fixed-width glyphs is replaced by an
    // installed monospace one, so that columns of figures line up as the user asked.
    if (fixed) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::TypeWriter);
        if (!QFontInfo(f).fixedPitch())
            f.setFamily(installedFamily("mono"));
    }
    return f;
}

std::string compoundNameOfFont(const QFont& f)
{
    std::string s = std::to_string(f.pointSize()) + "." + f.family().toStdString();
    if (f.bold())
        s += " Bold";
    if (f.italic())
        s += " Italic";
    if (f.underline())
        s += " Underscore";
    if (f.strikeOut())
        s += " StrikeOut";
    if (f.fixedPitch())
        s += " Fixed";
    return s;
}

QString captionText(const std::string& caption)
{
    QString s = QString::fromStdString(caption);
    // Literal ampersands are doubled first; the other order would double the accelerator marks
    // too. "~A & B" becomes "&A && B".
    s.replace('&', QStringLiteral("&&"));
    s.replace('~', '&');
    return s;
}

Qt::CursorShape cursorOfPointer(int id)
{
    switch (id) {
    case xbe::PTR_WAIT: return Qt::WaitCursor;
    case xbe::PTR_HAND: return Qt::PointingHandCursor;
    case xbe::PTR_MOVE: return Qt::SizeAllCursor;
    case xbe::PTR_TEXT: return Qt::IBeamCursor;
    default: return Qt::ArrowCursor;
    }
}

}  // namespace xb::xbp

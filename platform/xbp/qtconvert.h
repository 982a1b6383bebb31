// Conversions between the runtime's colours, fonts and pointers and Qt's (GUI layer sources only).
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>

#include <string>

namespace xb::xbp {

// A palette index or an RGB value (appevent.h, clr); invalid for clr::DEFAULT.
QColor colorFromXb(int colour);
// "8.Helv.normal", "10.Arial Bold", "9.Courier New.bold": point size, family, style. The Windows
// families map to fonts installed here (a sans font for Helv/Arial/MS Sans Serif, …). The words
// "Underscore", "StrikeOut" and "Fixed" (fixed pitch) after the family carry the font object's attributes.
QFont fontFromCompoundName(const std::string& name, bool* ok = nullptr);
// The compound name of a font, as the font dialog reports it.
std::string compoundNameOfFont(const QFont& f);
Qt::CursorShape cursorOfPointer(int id);
// A caption with "~" before the accelerator letter in Qt's form ("~Datei" -> "&Datei"); a literal "&"
// stays a character.
QString captionText(const std::string& caption);

}  // namespace xb::xbp

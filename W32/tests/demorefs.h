// The record references (DATAREFNR) of the demo client's addresses and articles that the tests name, as
// the demo rows in install/dictionary give them. One home, so that test files compiled as one unit (see
// compile-groups.txt) share them instead of each defining its own copy.
#pragma once

inline constexpr const char* kMueller = "0000000101";    // customer 10000 "Buchhandlung Müller & Söhne"
inline constexpr const char* kSchaefer = "0000000102";   // customer 10001 "Schäfer'sche Buchhandlung"
inline constexpr const char* kWeiss = "0000000103";      // customer 20000 Dr. Hannelore Weiß, Leipzig
inline constexpr const char* kDom = "0000000104";        // customer 10003 "Buchhandlung am Dom"
inline constexpr const char* kHoffmann = "0000000105";   // supplier 70001 "Druckerei Hoffmann GmbH"
inline constexpr const char* kKoehler = "0000000106";    // supplier 70002 "Papier Köhler KG"
inline constexpr const char* kBrueckner = "0000000107";  // author 50001 Dr. Friedrich Brückner
inline constexpr const char* kSchroeder = "0000000108";  // author 50002 Lena Schröder
inline constexpr const char* kBoehm = "0000000109";      // Jürgen Böhm, customer 20003 and author 50003
inline constexpr const char* kStadt = "0000000201";      // article 1001 "Die Stadt am Fluss"
inline constexpr const char* kNovel = kStadt;            // the same novel
inline constexpr const char* kGruesse = "0000000202";    // article 1002 "Schöne Grüße aus Görlitz"
inline constexpr const char* kLausitz = "0000000203";    // article 1003 "Geschichte der Lausitz"

// The slot numbers under which screens register the work areas they open (MskAliasAdd), named by the
// table opened under them. Background threads use the same numbers in their own registry.
#pragma once

namespace zem::slot {

constexpr int Wrech = 2;
constexpr int MValues = 3;  // the client's parameter record, in a background run's own registry
constexpr int WPosten = 7;
constexpr int WArtikel = 8;
constexpr int Wopdeb = 9;
constexpr int AKondVor = 10;
constexpr int WhRePos = 11;
constexpr int PKostenPrint = 14;  // the article list print's production costs
constexpr int WhRech = 16;
constexpr int WartPrku = 17;
constexpr int WBestell = 19;
constexpr int Wgut = 20;
constexpr int WEin = 24;
constexpr int WkUmsatz = 26;
constexpr int Adressen = 27;
constexpr int PKosten = 30;
constexpr int Wkonten = 31;
constexpr int ZvExpCtl = 32;
constexpr int MaBank = 33;
constexpr int ZvExpAuf = 34;
constexpr int WAuftrag = 35;
constexpr int AzAdr = 36;
constexpr int Wzlgein = 40;
constexpr int ZvDetAuf = 43;
constexpr int WLSCH = 49;
// The document engine's further slots: language texts and the header tables without screens here.
constexpr int WTxtSp = 21;
constexpr int WBelegF = 37;
constexpr int WAngebot = 45;
constexpr int WBelegK = 46;
constexpr int WartSets = 50;
constexpr int WArtlief = 54;
constexpr int WArtGrpR = 55;
constexpr int WserieNr = 56;
constexpr int Abo = 59;
constexpr int WAboRech = 60;
constexpr int WartPrGr = 61;
constexpr int Orte = 65;
constexpr int WLSH = 92;
// The lookup and publishing-rights tables only a selection run opens.
constexpr int Bland = 51;
constexpr int Plzex = 52;
constexpr int TGenre = 67;
constexpr int TKomp = 75;
constexpr int Tlizint = 76;
constexpr int Ilizenz = 80;
constexpr int Elizenz = 5000;
constexpr int Titel = 5011;
constexpr int Btitel = 5012;
constexpr int Lguth = 5016;
constexpr int Bemust = 5002;
constexpr int Wartab = 5027;
constexpr int WartapOrWartav = 5028;  // an author's percentages or advances, each under its own browse number
constexpr int WaAutor = 5030;
constexpr int WaAuSv = 5031;
constexpr int SqlResult = 9000;  // the result table a list in SQL mode shows

}  // namespace zem::slot

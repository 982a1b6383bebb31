// What a customer pays beside the article's own price: its prices for single articles ("Kundenspezifische
// Preise", WartPrku, list "565" with its record mask "565M") and its discounts per article group
// ("Artkikelgruppen Rabatt", WArtGrpR, list "566", edited in the cells). Both are child windows of the
// address list (mask "2000" unless named), show the rows of its current address and follow it; a second
// call fronts the open window; without the parent nothing opens. The article side reads the prices per
// article (order WPrArtNr). GUI thread only.
#pragma once

#include "platform/value/value.h"

namespace w32::addresses {

using xb::Value;

// Message: the article number typed into a customer price belongs to no article.
constexpr int kNoArticleForPrice = 2697;

// The prices of the parent's current address, with the rights of menu number rightsKey (NIL:
// "702010817"). A new row belongs to the address (its KUNR and DATAREFNR).
void WArtPrKu(const Value& rightsKey = Value(), const Value& parentMask = Value());

// The record mask of the price list window list (its browse, the mask's name, the alias of WartPrku, NIL:
// the selected one, the rights letters, the alias of the list's own WArtikel area): article number,
// customer's article number, net price and, where the table has PROZENT, the percentage. The article
// number's F1 is the article pick list; leaving it checks the number (WArtnrchk): an unknown one is refused
// with message 2697 and the field shows the row's article again; a known one is stored normalised with
// the article's identity in DATAREFNRA, and a net price that reads as zero takes the article's VK.
void WKunArtPrm(const Value& list, const Value& browse, const Value& mask, const Value& alias, const Value& rights,
                const Value& articleAlias);

// The article-group discounts of the parent's current address, GRUPPE, RABATT and PGRUPPE typed into
// their cells (rights NIL: "702010823"); choosing a row opens nothing; a new row belongs to the address.
void WArtGrKu(const Value& rightsKey = Value(), const Value& parentMask = Value());

// Registers the three by name.
void registerCustomerPrices();

}  // namespace w32::addresses

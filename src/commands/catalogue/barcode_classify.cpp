// Classification of a scanned barcode and the unit hint of a pack size.
#include <array>

#include "base/text.h"
#include "commands/catalogue/barcode.h"

namespace ledgora::commands {
namespace {

// Turns scanned text into a symbology, a check-digit verdict and a GS1 origin, and separately
// reads a unit from a pack size. Classification first reduces the text to its ASCII digits; their
// count then decides which symbology applies, whether the check digit is computed and whether
// there are three leading digits to look up. The look-up walks a table of prefix ranges, and the
// unit hint is a chain of substring tests whose order matters.
struct PrefixRange {
  // Both ends are inclusive, so a single prefix has first equal to last, as 471 does. The ranges
  // must not overlap, since the look-up stops at the first one that fits.
  int first, last;
  const char* origin;
};

// GS1 prefixes by range; a prefix in none of them has no origin.
constexpr std::array kPrefixes = std::to_array<PrefixRange>({
    {0, 19, "USA / Canada"},         {20, 29, kInStoreOrigin},          {30, 39, "USA / Canada"},
    {60, 139, "USA / Canada"},       {200, 299, kInStoreOrigin},        {300, 379, "France"},
    {400, 440, "Germany"},           {450, 459, "Japan"},               {460, 469, "Russia"},
    {471, 471, "Taiwan"},            {480, 480, "Philippines"},         {489, 489, "Hong Kong"},
    {490, 499, "Japan"},             {500, 509, "United Kingdom"},      {520, 521, "Greece"},
    {528, 528, "Lebanon"},           {529, 529, "Cyprus"},              {539, 539, "Ireland"},
    {540, 549, "Belgium / Luxembourg"}, {560, 560, "Portugal"},         {569, 569, "Iceland"},
    {570, 579, "Denmark"},           {590, 590, "Poland"},              {594, 594, "Romania"},
    {599, 599, "Hungary"},           {600, 601, "South Africa"},        {603, 603, "Ghana"},
    {608, 608, "Bahrain"},           {609, 609, "Mauritius"},           {611, 611, "Morocco"},
    {613, 613, "Algeria"},           {615, 615, "Nigeria"},             {616, 616, "Kenya"},
    {619, 619, "Tunisia"},           {621, 621, "Syria"},               {622, 622, "Egypt"},
    {624, 624, "Libya"},             {625, 625, "Jordan"},              {626, 626, "Iran"},
    {627, 627, "Kuwait"},            {628, 628, "Saudi Arabia"},        {629, 629, "United Arab Emirates"},
    {640, 649, "Finland"},           {690, 699, "China"},               {700, 709, "Norway"},
    {729, 729, "Israel"},            {730, 739, "Sweden"},              {740, 740, "Guatemala"},
    {750, 750, "Mexico"},            {754, 755, "Canada"},              {759, 759, "Venezuela"},
    {760, 769, "Switzerland"},       {770, 771, "Colombia"},            {773, 773, "Uruguay"},
    {775, 775, "Peru"},              {777, 777, "Bolivia"},             {778, 779, "Argentina"},
    {780, 780, "Chile"},             {784, 784, "Paraguay"},            {786, 786, "Ecuador"},
    {789, 790, "Brazil"},            {800, 839, "Italy"},               {840, 849, "Spain"},
    {850, 850, "Cuba"},              {858, 858, "Slovakia"},            {859, 859, "Czechia"},
    {860, 860, "Serbia"},            {865, 865, "Mongolia"},            {867, 867, "North Korea"},
    {868, 869, "Turkey"},            {870, 879, "Netherlands"},         {880, 880, "South Korea"},
    {884, 884, "Cambodia"},          {885, 885, "Thailand"},            {888, 888, "Singapore"},
    {890, 890, "India"},             {893, 893, "Vietnam"},             {896, 896, "Pakistan"},
    {899, 899, "Indonesia"},         {900, 919, "Austria"},             {930, 939, "Australia"},
    {940, 949, "New Zealand"},       {955, 955, "Malaysia"},            {958, 958, "Macau"},
});

std::string keep_ascii_digits(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Comparing against '0' and '9' also drops the bytes of multi-byte UTF-8 characters, whether
    // char is signed or not.
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

// GS1: the digits before the check digit, from the right, weighted 3, 1, 3, ...
bool gs1_check_digit_ok(const std::string& digits) {
  // Needs at least one digit, because size() - 1 would wrap on an empty string; the caller passes
  // 8, 12 or 13. For 12345670 the sum is 7*3 + 6 + 5*3 + 4 + 3*3 + 2 + 1*3 = 60.
  int sum = 0;
  int weight = 3;
  // The test comes before the decrement, so i runs from the digit left of the check digit down to
  // 0 without the unsigned index wrapping.
  for (size_t i = digits.size() - 1; i-- > 0;) {
    sum += (digits[i] - '0') * weight;
    weight = weight == 3 ? 1 : 3;
  }
  // The outer % 10 turns 10 into 0: a sum of 60 expects the digit 0, not 10.
  int expected = (10 - sum % 10) % 10;
  return digits.back() - '0' == expected;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool ends_with(std::string_view text, char c) { return !text.empty() && text.back() == c; }

}  // namespace

std::optional<std::string> gs1_origin(int prefix) {
  for (const PrefixRange& r : kPrefixes) {
    if (prefix >= r.first && prefix <= r.last) return std::string(r.origin);
  }
  return std::nullopt;
}

Result<BarcodeClass> classify_barcode(std::string_view raw) {
  std::string digits = keep_ascii_digits(raw);
  std::string trimmed = trim_unicode(raw);
  // Blankness is judged on the trimmed text, not on the digits, so "ABC" passes and comes back as
  // its own code without symbology or origin.
  if (trimmed.empty()) return AppError::invalid("scan a barcode first");
  BarcodeClass out;
  out.code = digits.empty() ? trimmed : digits;
  const size_t n = digits.size();
  // A false checksum_ok therefore means either a wrong check digit or a length that is not
  // checked, such as 14.
  if (n == 8 || n == 12 || n == 13) out.checksum_ok = gs1_check_digit_ok(digits);
  switch (n) {
    case 8: out.symbology = "EAN-8"; break;
    case 12: out.symbology = "UPC-A"; break;
    case 13: out.symbology = "EAN-13"; break;
    case 14: out.symbology = "ITF-14"; break;
    default: break;
  }
  // Needs only three digits, so a code whose length names no symbology can still have an origin:
  // "471..." gives 4*100 + 7*10 + 1 = 471, Taiwan.
  if (n >= 3) out.origin = gs1_origin((digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0'));
  return out;
}

std::optional<std::string> parse_unit_hint(std::string_view pack_size) {
  const std::string s = to_lower_unicode(pack_size);
  // Must precede the test for a final "g", which "5 kg" would also pass.
  if (contains(s, "kg")) return "KG";
  if (contains(s, " g") || ends_with(s, 'g')) return "G";
  // Reached by spellings without a space, such as "500grams"; "500 grams" already matched " g".
  if (contains(s, "gram")) return "G";
  // Must precede the test for a final "l", or "500 ml" would be read as litres.
  if (contains(s, "ml")) return "ML";
  if (contains(s, " l") || ends_with(s, 'l')) return "L";
  if (contains(s, "litre")) return "L";
  return std::nullopt;
}

}  // namespace ledgora::commands

// The names check (brakto::CheckNames): no two pieces define one name, as the form compares names.
// A table of the cases where a grid's numbered names meet others (another piece's, a size's, a
// mask's, a phase's, the table's), and names that only look alike; then many random sets of names
// against a plain model: every name the pieces define, in the order they define them, in a set of
// strings, the first one already there named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "brakto/brakto.h"
#include "converters/checks.h"
#include "converters/request.h"
#include "sprites/sprites.h"
#include "srcgen/forms.h"

namespace {

using converters::Refusal;
using sprites::Kind;
using srcgen::Form;

struct Names {
  Form form = Form::kAsm;
  int phases = 1;
  Kind sprite = Kind::kNone;
  std::string ProcName;  // the table's, for several pieces ("" none)
  std::vector<std::string> cuts;
};

converters::Request RequestOf(const Names& n) {
  converters::Request request;
  request.form = n.form;
  request.phases = n.phases;
  request.sprite = n.sprite;
  return request;
}

std::vector<brakto::Cut> CutsOf(const std::vector<std::string>& names) {
  std::vector<brakto::Cut> cuts;
  for (const std::string& name : names) cuts.push_back({name, 0, 0, 0, 0, true});
  return cuts;
}

// The outcome as one line: "" when accepted, else the refusal's kind and reason.
std::string Outcome(const std::optional<Refusal>& r) {
  if (!r) return "";
  return std::string(converters::RefusalKindName(r->kind)) + ": " + r->reason;
}

std::string Checked(const Names& n) {
  return Outcome(brakto::CheckNames(RequestOf(n), "sheet.png", n.ProcName, CutsOf(n.cuts)));
}

// The model: each piece's names in turn (each phase's name, its own and the form's sizes, the
// sprite's), then the table's, every piece's name checked as a name first; a name met again, as
// the form compares names, is the refusal.
std::string Model(const Names& n) {
  const auto suffixes = srcgen::DefinedSuffixes(n.form, srcgen::Variant::kPicture);
  std::unordered_set<std::string> seen;
  std::optional<Refusal> refusal;
  const auto add = [&](const std::string& name) {
    std::string key = name;
    if (n.form != Form::kC) {
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!seen.insert(key).second) {
      refusal = Refusal::OfPieceNames("sheet.png", "two pieces define the name " + name);
    }
    return refusal.has_value();
  };
  const auto phases = n.phases == 1 ? 1 : 4;
  for (const std::string& cut : n.cuts) {
    for (int p = 0; p < phases; ++p) {
      const std::string piece = phases == 1 ? cut : cut + "Phase" + std::to_string(p);
      if ((refusal = converters::CheckProcName(piece, n.form))) return Outcome(refusal);
      for (const auto suffix : suffixes) {
        if (add(piece + std::string(suffix))) return Outcome(refusal);
      }
      if (n.sprite == Kind::kNone) continue;
      for (const std::string& name : sprites::SpriteNames(n.form, n.sprite, piece)) {
        if (add(name)) return Outcome(refusal);
      }
    }
  }
  if (n.cuts.size() * static_cast<size_t>(phases) > 1 && !n.ProcName.empty()) {
    for (const std::string& name : sprites::TableNames(n.form, n.ProcName)) {
      if ((refusal = converters::CheckProcName(name, n.form))) return Outcome(refusal);
      if (add(name)) return Outcome(refusal);
    }
  }
  return "";
}

// STEM1 ... STEMcount, as a grid names its cells.
std::vector<std::string> Cells(const std::string& stem, int count) {
  std::vector<std::string> cells;
  for (int i = 1; i <= count; ++i) cells.push_back(stem + std::to_string(i));
  return cells;
}

std::vector<std::string> With(std::vector<std::string> names,
                              const std::vector<std::string>& more) {
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

struct NamesCase {
  const char* name;
  Names names;
  std::string clash;  // the name refused as defined twice; "" when all are accepted
};

void PrintTo(const NamesCase& c, std::ostream* os) {
  *os << c.name;
}

class NamesCheck : public ::testing::TestWithParam<NamesCase> {};

TEST_P(NamesCheck, RefusesTheFirstNameDefinedTwice) {
  const NamesCase& c = GetParam();
  EXPECT_EQ(Checked(c.names),
            c.clash.empty() ? "" : "piece names: two pieces define the name " + c.clash);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamesCheck,
    ::testing::Values(
        NamesCase{
            "ThreeHundredCellsInTheCForm", {Form::kC, 1, Kind::kNone, "S", Cells("S", 300)}, ""},
        NamesCase{"AGivenNameMeetsACell",
                  {Form::kAsm, 1, Kind::kNone, "", With(Cells("S", 20), {"S7"})},
                  "S7"},
        NamesCase{"AGivenNameMeetsACellBeyondTheFirstWord",
                  {Form::kC, 1, Kind::kNone, "", With(Cells("S", 300), {"S257Height"})},
                  "S257Height"},
        NamesCase{"ACellMeetsAGivenName",
                  {Form::kAsm, 1, Kind::kNone, "", With({"S7"}, Cells("S", 20))},
                  "S7"},
        NamesCase{"PascalFoldsTheCase",
                  {Form::kConst, 1, Kind::kNone, "", With(Cells("S", 5), {"s3"})},
                  "s3"},
        NamesCase{"CKeepsTheCase", {Form::kC, 1, Kind::kNone, "", With(Cells("S", 5), {"s3"})}, ""},
        NamesCase{"ALeadingZeroIsAnotherName",
                  {Form::kAsm, 1, Kind::kNone, "", With(Cells("S", 5), {"S01", "S001"})},
                  ""},
        // A grid of S1: S11, S12 ... S110 ...; S111 is its eleventh cell.
        NamesCase{"AStemEndingInADigit",
                  {Form::kAsm, 1, Kind::kNone, "", With(Cells("S1", 12), {"S111"})},
                  "S111"},
        NamesCase{"ANumberFarBeyondTheCells",
                  {Form::kAsm, 1, Kind::kNone, "",
                   With(Cells("S", 5), {"S999999999", "S2x", "S999999999"})},
                  "S999999999"},
        NamesCase{"TenDigits",
                  {Form::kAsm, 1, Kind::kNone, "", {"S1", "S1000000000", "S1000000000"}},
                  "S1000000000"},
        // 2^32 + 1: a number kept in 32 bits would be 1.
        NamesCase{"TenDigitsAreNotANumberCut",
                  {Form::kAsm, 1, Kind::kNone, "", {"S1", "S4294967297"}},
                  ""},
        NamesCase{"ASizeMeetsAPiece",
                  {Form::kConst, 1, Kind::kNone, "", With(Cells("S", 3), {"S2Width"})},
                  "S2Width"},
        NamesCase{"NoSizesInTheAsmForm",
                  {Form::kAsm, 1, Kind::kNone, "", With(Cells("S", 3), {"S2Width"})},
                  ""},
        NamesCase{"ACSizeMeetsAPieceBeforeIt",
                  {Form::kC, 1, Kind::kNone, "", With({"S2Size"}, Cells("S", 3))},
                  "S2Size"},
        NamesCase{
            "AMaskMeetsAPiece", {Form::kAsm, 1, Kind::kMask, "", {"S1", "S2", "S1Mask"}}, "S1Mask"},
        NamesCase{"ACompiledProcedureMeetsAPiece",
                  {Form::kAsm, 1, Kind::kCompiled, "", {"S1", "DrawS1"}},
                  "DrawS1"},
        NamesCase{"APhaseIsNoOtherPiece",
                  {Form::kConst, 4, Kind::kNone, "", {"S1", "S2", "S1Phase2"}},
                  ""},
        NamesCase{"PhasesFoldTheCase",
                  {Form::kConst, 4, Kind::kNone, "", {"S1", "S2", "s1"}},
                  "s1Phase0"},
        NamesCase{"TheTableMeetsAPiece",
                  {Form::kConst, 1, Kind::kNone, "S", With(Cells("S", 3), {"SCount"})},
                  "SCount"},
        // More tails than the numbered names keep apart: the rest are names like any other.
        NamesCase{"TwentyTails",
                  {Form::kAsm, 1, Kind::kNone, "", {"S1",  "S1a", "S1b", "S1c", "S1d", "S1e",
                                                    "S1f", "S1g", "S1h", "S1i", "S1j", "S1k",
                                                    "S1l", "S1m", "S1n", "S1o", "S1p", "S1q",
                                                    "S1r", "S1s", "S1t", "S1s"}},
                  "S1s"},
        NamesCase{
            "ADifferentStemBefore",
            {Form::kAsm, 1, Kind::kNone, "", With({"Hero", "T5"}, With(Cells("S", 9), {"T5"}))},
            "T5"}),
    [](const auto& item) { return std::string(item.param.name); });

// Random sets of names, many alike: numbered names of a few stems (some ending in a digit), with
// and without a tail, leading zeros, large numbers, cells in a row, in each form, phase count and
// sprite kind; the check says what the model says, refusal for refusal.
TEST(NamesCheck, SaysWhatThePlainModelSays) {
  std::mt19937 random(20240611);
  const auto pick = [&random](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  const std::vector<std::string> stems = {"S", "s", "S1", "Hero", "Draw", "SMask", "_"};
  const std::vector<std::string> numbers = {"1",          "2",  "3",   "7",         "11",
                                            "12",         "01", "100", "257",       "999999999",
                                            "1000000000", "0",  "",    "123456789", "4294967297"};
  const std::vector<std::string> tails = {"",     "",     "",       "",       "Width", "width",
                                          "Size", "Mask", "Phase1", "Phase0", "a",     "b",
                                          "2",    "x1",   "Count",  "Table"};
  const std::vector<std::string> made = {"Width",     "Height", "Size",   "Mask",
                                         "MaskWidth", "Phase0", "Phase3", "Count"};
  const Form forms[] = {Form::kAsm, Form::kConst, Form::kC};
  const Kind kinds[] = {Kind::kNone, Kind::kNone, Kind::kMask, Kind::kCompiled};
  int clashes = 0;
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    Names n;
    n.form = forms[round % 3];
    n.phases = round % 7 == 0 ? 4 : 1;
    n.sprite = kinds[(round / 3) % 4];
    n.ProcName = round % 5 == 0 ? "S" : "";
    const int count = std::uniform_int_distribution<int>(1, round % 10 == 0 ? 300 : 40)(random);
    // Half the sets begin as a grid of cells, a row of numbers.
    if (round % 2 == 0) n.cuts = Cells(pick(stems), count);
    const int extra = std::uniform_int_distribution<int>(0, 3)(random);
    for (int i = 0; i < extra; ++i) {
      // A name of its own, or one made from a name there: as a form, a phase or a sprite makes
      // one, or in another case.
      std::string name = pick(stems) + pick(numbers) + pick(tails);
      if (!n.cuts.empty() && random() % 2 == 0) {
        name = pick(n.cuts);
        const auto how = random() % 4;
        if (how == 0) name = "Draw" + name;
        if (how == 1) name += pick(made);
        if (how == 2) name[0] = static_cast<char>(name[0] ^ 0x20);
      }
      const auto at = std::uniform_int_distribution<size_t>(0, n.cuts.size())(random);
      n.cuts.insert(n.cuts.begin() + static_cast<std::ptrdiff_t>(at), name);
    }
    const std::string expected = Model(n);
    ASSERT_EQ(Checked(n), expected) << "round " << round;
    if (expected.empty()) ++accepted;
    if (expected.find("two pieces define") != std::string::npos) ++clashes;
  }
  // Both outcomes are met often, so that the comparison means something either way.
  EXPECT_GT(clashes, 500);
  EXPECT_GT(accepted, 500);
}

}  // namespace

// A name is refused as a keyword exactly where the form's compiler takes it for one: C compares
// with case, Pascal without; the words at both ends of each list, words that share a first
// letter or a length with a keyword without being one.
TEST(ProcNameCheck, RefusesTheFormsKeywordsAsItsCompilerComparesNames) {
  struct Case {
    Form form;
    const char* name;
    bool refused;
  };
  const Case cases[] = {
      {Form::kC, "_Alignas", true},
      {Form::kC, "_Static_assert", true},
      {Form::kC, "fortran", true},
      {Form::kC, "xor_eq", true},
      {Form::kC, "int", true},
      {Form::kC, "_Bool", true},
      {Form::kC, "Int", false},
      {Form::kC, "_bool", false},
      {Form::kC, "intx", false},
      {Form::kC, "in", false},
      {Form::kC, "S1000", false},
      {Form::kC, "begin", false},
      {Form::kAsm, "and", true},
      {Form::kAsm, "XOR", true},
      {Form::kConst, "IMPLEMENTATION", true},
      {Form::kConst, "sHr", true},
      {Form::kConst, "String", true},
      {Form::kAsm, "Strings", false},
      {Form::kAsm, "S10", false},
      {Form::kAsm, "int", false},
      {Form::kConst, "_pascal", false},
      {Form::kAsm, "Sets", false},
  };
  for (const Case& c : cases) {
    const std::optional<Refusal> r = converters::CheckProcName(c.name, c.form);
    EXPECT_EQ(r.has_value(), c.refused) << c.name << " in " << srcgen::FormName(c.form);
  }
}

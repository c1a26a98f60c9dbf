/*
 * Reads the fixture files named in an index, checks each against the index and its own declared
 * size, and hands them out by family or name. The first lookup parses every listed file into one
 * static index; later lookups return references into it, valid until the program exits. Input that
 * fails a check prints a message and aborts the whole test program, so lookups have no error
 * result to test. Separate helpers flatten a fixture's rows into a byte grid and convert Latin-1
 * bytes to UTF-8.
 */
#include "support/twod_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace vistrel_test {
namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "twod fixture error: %s\n", message.c_str());
  std::abort();
}

std::string Dir() { return std::string(VISTREL_FIXTURE_DIR) + "/twod/"; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Hex digits in pairs, spaces between pairs allowed.
std::string BytesFromHex(const std::string& hex, const std::string& where) {
  std::string out;
  // The first digit of a pair waits here, -1 meaning none is waiting: "4A" stores 4, then appends
  // 4 * 16 + 10 = 74, 'J'.
  int high = -1;
  for (char c : hex) {
    if (c == ' ' || c == '\t') continue;
    const int v = HexValue(c);
    if (v < 0) Fail(where + ": bad hex digit '" + std::string(1, c) + "'");
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) Fail(where + ": odd number of hex digits");
  return out;
}

int ToInt(const std::string& value, const std::string& where) {
  char* end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  // strtol stops at the first character it can't use, so a number followed by a space and more
  // text passes, while "5x" or an empty value aborts.
  if (value.empty() || (*end != '\0' && *end != ' ')) Fail(where + ": not a number: " + value);
  return static_cast<int>(v);
}

// A file is "key value" lines up to "modules"; everything after that is grid rows. Keys that don't
// appear leave the struct's defaults, and an unknown key aborts.
TwodFixture Load(const std::string& family, const std::string& name) {
  const std::string path = Dir() + family + "/" + name + ".txt";
  std::ifstream in(path);
  if (!in) Fail("cannot open " + path);
  TwodFixture f;
  std::string line;
  bool in_modules = false;
  while (std::getline(in, line)) {
    // Files with CRLF endings would otherwise fail the check for characters other than 0 and 1.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (in_modules) {
      if (line.empty()) continue;
      if (line.find_first_not_of("01") != std::string::npos) Fail(path + ": bad module row " + line);
      f.modules.push_back(line);
      continue;
    }
    if (line.empty()) continue;
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    const std::string where = path + " (" + key + ")";
    if (key == "name") f.name = value;
    else if (key == "family") f.family = value;
    else if (key == "encoder") f.encoder = value;
    else if (key == "text-hex") f.text = BytesFromHex(value, where);
    else if (key == "codewords-hex") f.data_codewords = BytesFromHex(value, where);
    else if (key == "version") f.version = ToInt(value, where);
    else if (key == "level") f.level = value.empty() ? 0 : value[0];
    else if (key == "mask") f.mask = ToInt(value, where);
    else if (key == "mode") f.mode = value;
    else if (key == "size") {
      std::istringstream sizes(value);
      // Columns come before rows in the file.
      if (!(sizes >> f.columns >> f.rows)) Fail(where + ": expected columns and rows");
    } else if (key == "modules") in_modules = true;
    else Fail(path + ": unknown field " + key);
  }
  // Lookups by name compare the name stored in the file, so it has to agree with the one in the
  // index.
  if (f.name != name) Fail(path + ": holds the fixture '" + f.name + "'");
  if (f.family != family) Fail(path + ": family '" + f.family + "', listed as " + family);
  if (f.text.empty()) Fail(path + ": no expected text");
  if (f.rows <= 0 || f.columns <= 0 || static_cast<int>(f.modules.size()) != f.rows)
    Fail(path + ": module rows do not match the size");
  for (const std::string& row : f.modules) {
    if (static_cast<int>(row.size()) != f.columns) Fail(path + ": module row of wrong length");
  }
  return f;
}

struct Index {
  std::map<std::string, std::vector<TwodFixture>> by_family;
};

const Index& LoadedIndex() {
  // Built once, on the first call. Blank lines don't advance position, which runs on across
  // families.
  static const Index index = [] {
    Index result;
    const std::string path = Dir() + "index.tsv";
    std::ifstream in(path);
    if (!in) Fail("cannot open " + path + " (made by tests/fixtures/make_twod_fixtures.sh)");
    std::string line;
    int position = 0;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) Fail(path + ": line without a family: " + line);
      const std::string name = line.substr(0, tab);
      const std::string family = line.substr(tab + 1);
      result.by_family[family].push_back(Load(family, name));
      result.by_family[family].back().position = position++;
    }
    return result;
  }();
  return index;
}

}  // namespace

const std::vector<TwodFixture>& TwodFixtures(const std::string& family) {
  const Index& index = LoadedIndex();
  const auto it = index.by_family.find(family);
  // Callers can rely on at least one fixture, so a loop over the result can't pass by testing
  // nothing.
  if (it == index.by_family.end() || it->second.empty()) Fail("no fixtures of family " + family);
  return it->second;
}

const TwodFixture& TwodFixtureNamed(const std::string& name) {
  // Families are visited in the map's sorted order, not index order; if two fixtures shared a
  // name, the first one met would be returned.
  for (const auto& entry : LoadedIndex().by_family) {
    for (const TwodFixture& f : entry.second) {
      if (f.name == name) return f;
    }
  }
  Fail("no fixture named " + name + " in " + Dir() + "index.tsv");
}

std::vector<unsigned char> GridFromFixture(const TwodFixture& fixture) {
  std::vector<unsigned char> grid;
  grid.reserve(static_cast<size_t>(fixture.columns) * fixture.rows);
  for (const std::string& row : fixture.modules) {
    for (char c : row) grid.push_back(c == '1' ? 1 : 0);
  }
  return grid;
}

std::string Latin1AsUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    // Plain char may be signed, in which case bytes from 0x80 up would be negative and pass the
    // ASCII test.
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      text.push_back(ch);
    } else {
      // The top two bits go in the lead byte and the low six in the second: 0xE9 becomes 0xC3
      // 0xA9.
      text.push_back(static_cast<char>(0xC0 | (b >> 6)));
      text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return text;
}

}  // namespace vistrel_test

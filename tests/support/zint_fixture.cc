/*
 * Loads one-dimensional symbols from hex dumps and turns them into the run-length rows a decoder
 * test can scan. The index supplies name, format and escaped text, and the dump supplies the
 * modules as '0' and '1' characters. From there modules become pixel widths, and widths become an
 * ImageRow with quiet zones. The list is parsed once and kept for the whole program; a file that
 * can't be opened aborts it.
 */
#include "support/zint_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vistrel_test {
namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "fixture error: %s\n", message.c_str());
  std::abort();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::vector<std::string> LoadZintDump(const std::string& path, bool trim) {
  std::ifstream in(path);
  if (!in) Fail("cannot open " + path);
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::string bits;
    for (char c : line) {
      const int v = HexValue(c);
      if (v < 0) continue;
      // Highest bit first, so 'A' gives "1010".
      for (int b = 3; b >= 0; --b) bits.push_back((v >> b) & 1 ? '1' : '0');
    }
    if (bits.empty()) continue;
    if (trim) {
      // Cuts the zeros after the last 1. A row of zeros becomes an empty string but is still
      // returned, so row numbers don't shift.
      const size_t last = bits.find_last_of('1');
      bits.resize(last == std::string::npos ? 0 : last + 1);
    }
    rows.push_back(bits);
  }
  return rows;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    if (c == 't') out.push_back('\t');
    else if (c == 'n') out.push_back('\n');
    else if (c == 'r') out.push_back('\r');
    else if (c == 'x' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else out.push_back(c);
  }
  return out;
}

const std::vector<OnedFixture>& OnedFixtures() {
  static const std::vector<OnedFixture> fixtures = [] {
    std::vector<OnedFixture> list;
    const std::string dir = std::string(VISTREL_FIXTURE_DIR) + "/oned/";
    std::ifstream in(dir + "index.tsv");
    if (!in) Fail("cannot open " + dir + "index.tsv");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      std::istringstream fields(line);
      OnedFixture f;
      std::getline(fields, f.name, '\t');
      std::getline(fields, f.format, '\t');
      // Takes the rest of the line, so a raw tab in the text survives.
      std::getline(fields, f.text);
      f.text = Unescape(f.text);
      const std::vector<std::string> rows = LoadZintDump(dir + f.name + ".txt", true);
      if (rows.empty()) Fail("empty dump for " + f.name);
      f.modules = rows[0];
      list.push_back(f);
    }
    return list;
  }();
  return fixtures;
}

const OnedFixture& OnedFixtureNamed(const std::string& name) {
  for (const OnedFixture& f : OnedFixtures()) {
    if (f.name == name) return f;
  }
  Fail("no fixture named " + name);
}

// Runs alternate starting with white, so widths must begin with a dark bar. Widths {2, 1, 3} with
// 10 on both sides give runs 10, 2, 1, 3, 10 starting at 0, 10, 12, 13, 16.
quillon::ImageRow RowFromWidths(const std::vector<int>& widths, int quiet, int trailing,
                                int index) {
  quillon::ImageRow row;
  row.Reset();
  row.index = index;
  int pos = 0;
  auto add = [&](int w) {
    row.starts.push_back(pos);
    row.runs.push_back(w);
    pos += w;
  };
  add(quiet);
  for (int w : widths) add(w);
  if (trailing > 0) {
    if (widths.size() % 2 == 1) {
      add(trailing);
    } else {
      row.runs.back() += trailing;  // already white: widen it
      pos += trailing;
    }
  }
  return row;
}

std::vector<int> WidthsFromModules(const std::string& modules, int module_px) {
  std::vector<int> widths;
  // Starting on dark keeps the first width a bar: "0110" at 2 pixels gives 0, 2, 4, 2, with an
  // empty bar in front.
  char colour = '1';
  int count = 0;
  for (char m : modules) {
    if (m == colour) {
      ++count;
    } else {
      widths.push_back(count * module_px);
      colour = m;
      count = 1;
    }
  }
  widths.push_back(count * module_px);
  return widths;
}

quillon::ImageRow RowFromModules(const std::string& modules, int module_px, int quiet_modules,
                                 int index) {
  // A negative count leaves one white pixel in front and nothing behind, for a symbol that nearly
  // fills the row.
  const int quiet = quiet_modules < 0 ? 1 : quiet_modules * module_px;
  return RowFromWidths(WidthsFromModules(modules, module_px), quiet,
                       quiet_modules < 0 ? 0 : quiet_modules * module_px, index);
}

}  // namespace vistrel_test

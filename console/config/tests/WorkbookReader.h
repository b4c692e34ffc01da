#pragma once
// Test support: a written .xlsx read back as a spreadsheet program would see it: its members
// taken out with unzip, the sheet, its shared texts and its styles read with pugixml.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/process/PipedChild.h"

namespace configtest {

// The bytes of one member of the zip file ("" when it has none).
inline std::string ZipMember(const std::filesystem::path& zip, const std::string& member) {
  vexo::PipedChild unzip("/usr/bin/unzip", {"-p", zip.string(), member});
  std::string out;
  char buffer[4096];
  while (const std::size_t n = unzip.Read(buffer, sizeof buffer)) out.append(buffer, n);
  unzip.End();
  return out;
}

struct Cell {
  std::string type;    // "s" shared text, "str" / "inlineStr" text, "" number, …
  std::string value;   // the text itself for shared texts, else the <v> as written
  std::string fill;    // the solid fill's ARGB, "" without one
  std::string format;  // the number format's code, "" for the general one
};

struct Workbook {
  std::map<std::string, Cell> cells;  // by name: "B3"
  std::map<int, double> widths;       // column (from 1) -> width as stored
  std::string activeCell;             // "" when the sheet keeps the default (A1)

  bool Has(const std::string& name) const { return cells.count(name) != 0; }
  const Cell& At(const std::string& name) const {
    static const Cell kNone;
    auto it = cells.find(name);
    return it == cells.end() ? kNone : it->second;
  }
};

inline std::optional<Workbook> ReadWorkbook(const std::filesystem::path& file) {
  pugi::xml_document sheet, shared, styles;
  if (!sheet.load_string(ZipMember(file, "xl/worksheets/sheet1.xml").c_str())) return std::nullopt;
  shared.load_string(ZipMember(file, "xl/sharedStrings.xml").c_str());
  if (!styles.load_string(ZipMember(file, "xl/styles.xml").c_str())) return std::nullopt;

  std::vector<std::string> texts;
  for (auto si : shared.child("sst").children("si")) texts.push_back(si.child("t").text().as_string());
  std::vector<std::string> fills;
  for (auto f : styles.child("styleSheet").child("fills").children("fill")) {
    auto pattern = f.child("patternFill");
    fills.push_back(std::string(pattern.attribute("patternType").as_string()) == "solid"
                        ? pattern.child("fgColor").attribute("rgb").as_string()
                        : "");
  }
  std::map<int, std::string> formats;
  for (auto n : styles.child("styleSheet").child("numFmts").children("numFmt"))
    formats[n.attribute("numFmtId").as_int()] = n.attribute("formatCode").as_string();
  struct Style {
    std::string fill, format;
  };
  std::vector<Style> xfs;
  for (auto xf : styles.child("styleSheet").child("cellXfs").children("xf")) {
    const auto fill = static_cast<std::size_t>(xf.attribute("fillId").as_int());
    xfs.push_back({fill < fills.size() ? fills[fill] : "", formats[xf.attribute("numFmtId").as_int()]});
  }

  Workbook book;
  const auto ws = sheet.child("worksheet");
  for (auto col : ws.child("cols").children("col"))
    for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int(); ++c)
      book.widths[c] = col.attribute("width").as_double();
  book.activeCell =
      ws.child("sheetViews").child("sheetView").child("selection").attribute("activeCell").as_string();
  for (auto row : ws.child("sheetData").children("row"))
    for (auto c : row.children("c")) {
      Cell cell;
      cell.type = c.attribute("t").as_string();
      cell.value = c.child("v").text().as_string();
      if (cell.type == "s") {
        const auto i = static_cast<std::size_t>(c.child("v").text().as_int());
        cell.value = i < texts.size() ? texts[i] : "";
      } else if (cell.type == "inlineStr") {
        cell.value = c.child("is").child("t").text().as_string();
      }
      const auto s = static_cast<std::size_t>(c.attribute("s").as_int());
      if (s < xfs.size()) {
        cell.fill = xfs[s].fill;
        cell.format = xfs[s].format;
      }
      book.cells[c.attribute("r").as_string()] = cell;
    }
  return book;
}

}  // namespace configtest

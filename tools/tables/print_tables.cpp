// print_tables: prints the rows of src/ui/choice_tables.h as JSON, so that the tools written in
// Python (the sample CD generator, the end-to-end tests) read the members from the installer's
// own tables and cannot drift from them. The build writes it to choice_tables.json in the native
// build folder; tools/sample_cd/choice_tables.py reads it.
#include <cstdio>
#include <string>
#include <string_view>

#include "ui/choice_tables.h"

namespace {

using namespace zeq;

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The letter that goes with Alt for this key, as a person presses it ("p" for Alt+P).
std::string letter_of(std::int16_t key) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (key::alt(letter) == key) return std::string(1, static_cast<char>(letter - 'A' + 'a'));
  }
  return "";
}

// One JSON object from "name": value pairs already written as JSON.
class Object {
 public:
  Object& text(std::string_view name, std::string_view value) { return add(name, quoted(value)); }
  Object& number(std::string_view name, long long value) { return add(name, std::to_string(value)); }
  Object& flag(std::string_view name, bool value) { return add(name, value ? "true" : "false"); }
  Object& key(std::int16_t code) { return number("key", code).text("letter", letter_of(code)); }
  std::string str() const { return "{" + members_ + "}"; }

 private:
  Object& add(std::string_view name, const std::string& value) {
    if (!members_.empty()) members_ += ", ";
    members_ += quoted(name) + ": " + value;
    return *this;
  }
  std::string members_;
};

template <class Rows, class Write>
void print_table(std::string_view name, const Rows& rows, Write write, bool last = false) {
  std::printf("  %s: [\n", quoted(name).c_str());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::printf("    %s%s\n", write(rows[i]).str().c_str(), i + 1 < rows.size() ? "," : "");
  }
  std::printf("  ]%s\n", last ? "" : ",");
}

}  // namespace

int main() {
  std::printf("{\n");
  std::printf("  \"size_tags\": %s,\n", Object()
                                           .text("component", component_size_tag)
                                           .text("country", country_size_tag)
                                           .text("runtime", runtime_size_tag)
                                           .str()
                                           .c_str());
  print_table("components", components, [](const ComponentRow& row) {
    return Object()
        .text("code", row.code)
        .text("name", row.name)
        .text("icon", row.icon)
        .key(row.key)
        .number("place", static_cast<long long>(row.place))
        .text("bitmap", row.bitmap)
        .flag("has_edition", row.has_edition)
        .text("program", row.program)
        .text("batch", row.batch)
        .text("batch_name", row.batch_name);
  });
  print_table("countries", countries, [](const CountryRow& row) {
    return Object()
        .text("digit", row.digit)
        .text("folder", row.folder)
        .text("name", row.name)
        .text("icon", row.icon)
        .key(row.key)
        .number("place", static_cast<long long>(row.place))
        .text("state", std::string(1, flag_of(row.state)))
        .text("bitmap", row.bitmap)
        .text("list_bitmap", row.list_bitmap);
  });
  print_table(
      "runtimes", runtimes,
      [](const RuntimeRow& row) {
        return Object()
            .text("code", row.code)
            .text("name", row.name)
            .text("archive_type", row.archive_type)
            .text("icon", row.icon)
            .key(row.key)
            .number("language_place", static_cast<long long>(row.language_place))
            .number("runtime_only_place", static_cast<long long>(row.runtime_only_place))
            .text("bitmap", row.bitmap)
            .text("list_bitmap", row.list_bitmap)
            .text("folder", row.folder)
            .flag("executables_archive", row.executables_archive)
            .text("program_extension", row.program_extension);
      },
      true);
  std::printf("}\n");
  return 0;
}

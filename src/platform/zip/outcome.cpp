#include "platform/zip/outcome.h"

#include <algorithm>

#include "core/windows1252.h"

namespace zeq::zip {

using namespace zeq::literals;

namespace {

struct ReasonText {
  Reason reason;
  std::string_view name;
};

constexpr ReasonText reason_names[] = {
    {Reason::none, "none"},
    {Reason::not_found, "not_found"},
    {Reason::cannot_open, "cannot_open"},
    {Reason::read_failed, "read_failed"},
    {Reason::no_end_record, "no_end_record"},
    {Reason::multiple_volumes, "multiple_volumes"},
    {Reason::bad_zip64_record, "bad_zip64_record"},
    {Reason::bad_central_directory, "bad_central_directory"},
    {Reason::bad_local_header, "bad_local_header"},
    {Reason::local_header_mismatch, "local_header_mismatch"},
    {Reason::overlapping_entries, "overlapping_entries"},
    {Reason::size_beyond_archive, "size_beyond_archive"},
    {Reason::impossible_size, "impossible_size"},
    {Reason::bad_compressed_data, "bad_compressed_data"},
    {Reason::size_mismatch, "size_mismatch"},
    {Reason::crc_mismatch, "crc_mismatch"},
    {Reason::bad_data_descriptor, "bad_data_descriptor"},
    {Reason::duplicate_name, "duplicate_name"},
    {Reason::folder_with_data, "folder_with_data"},
    {Reason::absolute_path, "absolute_path"},
    {Reason::parent_folder, "parent_folder"},
    {Reason::colon, "colon"},
    {Reason::device_name, "device_name"},
    {Reason::trailing_dot_or_blank, "trailing_dot_or_blank"},
    {Reason::empty_component, "empty_component"},
    {Reason::forbidden_character, "forbidden_character"},
    {Reason::control_character, "control_character"},
    {Reason::bad_name_encoding, "bad_name_encoding"},
    {Reason::symbolic_link, "symbolic_link"},
    {Reason::name_too_long, "name_too_long"},
    {Reason::short_name_alias, "short_name_alias"},
    {Reason::patched_data, "patched_data"},
    {Reason::encrypted, "encrypted"},
    {Reason::unknown_method, "unknown_method"},
    {Reason::link_on_the_way, "link_on_the_way"},
    {Reason::file_where_folder_goes, "file_where_folder_goes"},
    {Reason::folder_where_file_goes, "folder_where_file_goes"},
    {Reason::not_enough_space, "not_enough_space"},
    {Reason::no_space_left, "no_space_left"},
    {Reason::in_use, "in_use"},
    {Reason::cannot_create_folder, "cannot_create_folder"},
    {Reason::cannot_write, "cannot_write"},
    {Reason::cannot_replace, "cannot_replace"},
    {Reason::out_of_memory, "out_of_memory"},
    {Reason::index_too_large, "index_too_large"},
    {Reason::internal_error, "internal_error"},
};

// Longer names are cut in messages: a message box shows a few lines, not 64 KB of a name.
constexpr std::size_t readable_length = 120;
constexpr std::size_t readable_end = 50;

// What is wrong with a damaged archive; "{}" stands for the entry's name.
std::string damage_phrase(Reason reason) {
  switch (reason) {
    case Reason::read_failed: return std::string("a leitura falhou"_w);
    case Reason::no_end_record:
      return std::string("falta o índice do fim do arquivo (está incompleto ou não é um arquivo zip)"_w);
    case Reason::multiple_volumes: return std::string("está repartido por vários volumes"_w);
    case Reason::bad_zip64_record: return std::string("o registo ZIP64 do fim do arquivo é inválido"_w);
    case Reason::bad_central_directory: return std::string("o índice das entradas é inválido"_w);
    case Reason::bad_local_header: return std::string("o cabeçalho de {} é inválido"_w);
    case Reason::local_header_mismatch: return std::string("o cabeçalho de {} não corresponde ao índice"_w);
    case Reason::overlapping_entries: return std::string("os dados de {} sobrepõem-se a outra entrada"_w);
    case Reason::size_beyond_archive: return std::string("o tamanho declarado de {} excede o próprio arquivo"_w);
    case Reason::impossible_size: return std::string("o tamanho declarado de {} é impossível"_w);
    case Reason::bad_compressed_data: return std::string("os dados comprimidos de {} são inválidos"_w);
    case Reason::size_mismatch: return std::string("o tamanho de {} não confere com o declarado"_w);
    case Reason::crc_mismatch:
      return std::string("o conteúdo de {} não confere com o código de verificação (CRC)"_w);
    case Reason::bad_data_descriptor: return std::string("o descritor de dados de {} é inválido"_w);
    case Reason::duplicate_name: return std::string("o nome {} aparece mais de uma vez"_w);
    case Reason::folder_with_data: return std::string("a pasta {} tem dados"_w);
    default: return std::string("o conteúdo é inválido"_w);
  }
}

// Why an entry is refused, said of the entry.
std::string refusal_phrase(Reason reason) {
  switch (reason) {
    case Reason::absolute_path: return std::string("tem um caminho absoluto"_w);
    case Reason::parent_folder: return std::string("sairia da pasta de destino"_w);
    case Reason::colon: return std::string("contém dois pontos (:)"_w);
    case Reason::device_name: return std::string("usa um nome reservado do Windows"_w);
    case Reason::trailing_dot_or_blank: return std::string("tem um nome terminado em ponto ou espaço"_w);
    case Reason::empty_component: return std::string("tem um nome vazio"_w);
    case Reason::forbidden_character: return std::string("contém um carácter proibido em nomes de ficheiros"_w);
    case Reason::control_character: return std::string("contém um carácter de controlo"_w);
    case Reason::bad_name_encoding: return std::string("tem um nome com codificação inválida"_w);
    case Reason::symbolic_link: return std::string("é uma ligação simbólica"_w);
    case Reason::name_too_long: return std::string("tem um nome demasiado comprido para o Windows"_w);
    case Reason::short_name_alias:
      return std::string("tem a forma de um nome curto do Windows (como CONFIG~1.INI), que pode designar outro ficheiro"_w);
    case Reason::patched_data: return std::string("contém dados de correcção (patch), que não são suportados"_w);
    case Reason::encrypted: return std::string("está cifrada"_w);
    case Reason::unknown_method: return std::string("usa um método de compressão não suportado"_w);
    default: return std::string("não pode ser extraída"_w);
  }
}

// The message assembled from its pieces (texts, or Windows-1252 literals).
template <typename... Pieces>
std::string join(const Pieces&... pieces) {
  std::string out;
  out.reserve((std::string_view(pieces).size() + ...));
  (out.append(std::string_view(pieces)), ...);
  return out;
}

std::string quoted(std::string_view utf8) { return join("«"_w, to_windows1252_lossy(readable_name(utf8)), "»"_w); }

// An entry's name as Windows users write paths: with backslashes.
std::string quoted_entry(std::string_view utf8) {
  std::string name(utf8);
  std::replace(name.begin(), name.end(), '/', '\\');
  return quoted(name);
}

std::string with_entry(std::string_view phrase, std::string_view entry) {
  auto at = phrase.find("{}");
  if (at == std::string_view::npos) return std::string(phrase);
  return join(phrase.substr(0, at), quoted_entry(entry), phrase.substr(at + 2));
}

// "850 KB" below one megabyte, "12,5 MB" above; `up` rounds up (what is needed), else down (what
// is free), so the two figures never suggest that the space suffices when it does not.
std::string size_text(std::uint64_t bytes, bool up) {
  constexpr std::uint64_t kilo = 1024, mega = 1024 * 1024;
  if (bytes < mega) {
    std::uint64_t k = up ? (bytes + kilo - 1) / kilo : bytes / kilo;
    return join(std::to_string(k), " KB");
  }
  std::uint64_t tenths = up ? (bytes * 10 + mega - 1) / mega : bytes * 10 / mega;
  return join(std::to_string(tenths / 10), ",", std::to_string(tenths % 10), " MB");
}

}  // namespace

Outcome failed(FailureKind kind, Reason reason, std::string entry, std::string detail) {
  Outcome o;
  o.kind = kind;
  o.reason = reason;
  o.entry = std::move(entry);
  o.detail = std::move(detail);
  return o;
}

std::string_view kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::none: return "success";
    case FailureKind::archive_missing: return "archive missing";
    case FailureKind::archive_damaged: return "archive damaged";
    case FailureKind::disk_full: return "disk full";
    case FailureKind::entry_refused: return "entry refused";
    case FailureKind::file_in_use: return "file in use";
    case FailureKind::write_failed: return "write failed";
    case FailureKind::target_refused: return "target refused";
    case FailureKind::extraction_failed: return "extraction failed";
    case FailureKind::archive_too_large: return "archive too large";
  }
  return "unknown";
}

std::string_view reason_name(Reason reason) {
  for (const auto& r : reason_names) {
    if (r.reason == reason) return r.name;
  }
  return "unknown";
}

std::string readable_name(std::string_view utf8) {
  auto starts_character = [&](std::size_t i) { return (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80; };
  std::size_t characters = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) characters += starts_character(i);
  if (characters <= readable_length) return std::string(utf8);
  // The first characters, "…" and the last ones: readable_length characters in all.
  std::size_t head_end = 0;
  for (std::size_t kept = 0; head_end < utf8.size(); ++head_end) {
    if (starts_character(head_end) && kept++ == readable_length - readable_end - 1) break;
  }
  std::size_t tail_start = utf8.size();
  for (std::size_t kept = 0; kept < readable_end;) kept += starts_character(--tail_start);
  return join(utf8.substr(0, head_end), "\xE2\x80\xA6", utf8.substr(tail_start));
}

std::string to_windows1252_lossy(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    std::size_t extra = byte < 0x80 ? 0 : byte >= 0xF8 ? 9 : byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2
                                                                : byte >= 0xC0 ? 1 : 9;
    bool good = extra <= 3 && utf8.size() - i > extra;
    char32_t cp = extra == 0 ? byte : byte & (0x3F >> extra);
    for (std::size_t k = 1; good && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + k]);
      good = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!good) {
      out.push_back('?');
      ++i;
      continue;
    }
    i += extra + 1;
    auto mapped = cp < 0x20 || cp == 0x7F ? std::nullopt : cp1252::from_code_point(cp);
    out.push_back(mapped ? static_cast<char>(*mapped) : '?');
  }
  return out;
}

std::string failure_message(const Outcome& outcome, std::string_view archive_path) {
  std::string archive = quoted(archive_path);
  std::string entry = quoted_entry(outcome.entry);
  switch (outcome.kind) {
    case FailureKind::none:
      return {};
    case FailureKind::archive_missing:
      if (outcome.reason == Reason::cannot_open) return join("Não foi possível abrir o arquivo "_w, archive, ".");
      return join("O arquivo "_w, archive, " não foi encontrado."_w);
    case FailureKind::archive_damaged:
      return join("O arquivo "_w, archive, " está danificado: "_w,
                  with_entry(damage_phrase(outcome.reason), outcome.entry), ".");
    case FailureKind::entry_refused:
      return join("Entrada recusada no arquivo "_w, archive, ": ", entry, " ", refusal_phrase(outcome.reason), ".");
    case FailureKind::disk_full:
      if (outcome.reason == Reason::not_enough_space) {
        return join("Espaço insuficiente no disco para extrair o arquivo "_w, archive, ": são necessários "_w,
                    size_text(outcome.needed_bytes, true), " e há apenas "_w, size_text(outcome.free_bytes, false),
                    " livres.");
      }
      return join("Espaço insuficiente no disco: o disco encheu ao extrair "_w, entry, " do arquivo ", archive, ".");
    case FailureKind::file_in_use:
      return join("O ficheiro "_w, entry,
                  " está a ser usado por outro programa e não pôde ser substituído. O arquivo "_w, archive,
                  " não foi extraído por completo."_w);
    case FailureKind::target_refused:
      switch (outcome.reason) {
        case Reason::link_on_the_way:
          return join("A pasta "_w, entry,
                      " é uma ligação para outro local (ligação simbólica ou junção): o arquivo "_w, archive,
                      " não foi extraído, para que nada seja escrito fora da pasta de destino."_w);
        case Reason::file_where_folder_goes:
          return join("O arquivo "_w, archive, " não foi extraído: tem uma pasta "_w, entry,
                      " onde já existe um ficheiro com esse nome."_w);
        default:
          return join("O arquivo "_w, archive, " não foi extraído: tem um ficheiro "_w, entry,
                      " onde já existe uma pasta com esse nome."_w);
      }
    case FailureKind::archive_too_large:
      return join("O arquivo "_w, archive,
                  " não foi extraído: o índice das entradas é demasiado grande (entradas a mais ou nomes demasiado compridos)."_w);
    case FailureKind::extraction_failed:
      if (outcome.reason == Reason::out_of_memory) {
        return join("Não há memória suficiente para extrair o arquivo "_w, archive, ".");
      }
      return join("Ocorreu um erro inesperado ao extrair o arquivo "_w, archive, ".");
    case FailureKind::write_failed:
      switch (outcome.reason) {
        case Reason::cannot_create_folder:
          return join("Não foi possível criar a pasta "_w, entry, " ao extrair o arquivo ", archive, ".");
        case Reason::cannot_replace:
          return join("Não foi possível substituir o ficheiro "_w, entry, " ao extrair o arquivo ", archive, ".");
        default:
          return join("Não foi possível escrever o ficheiro "_w, entry, " ao extrair o arquivo ", archive, ".");
      }
  }
  return {};
}

}  // namespace zeq::zip

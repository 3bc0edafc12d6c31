#include <gtest/gtest.h>

#include <set>

#include "core/windows1252.h"
#include "platform/zip/outcome.h"

namespace zeq::zip {
namespace {

// The messages are Windows-1252; read back as UTF-8 here, they compare with readable text.
TEST(ZipOutcome, TheUserIsToldWhichArchiveFailedAndWhy) {
  const std::string archive = "D:\\portugal\\mf\\640\\zeq640_1.in@";
  Outcome disk = failed(FailureKind::disk_full, Reason::not_enough_space);
  disk.needed_bytes = 150 * 1024 * 1024 + 1;
  disk.free_bytes = 20 * 1024 * 1024 - 1;
  Outcome small_disk = failed(FailureKind::disk_full, Reason::not_enough_space);
  small_disk.needed_bytes = 5000;
  small_disk.free_bytes = 1000;
  const std::pair<Outcome, std::string> cases[] = {
      {failed(FailureKind::archive_missing, Reason::not_found),
       "O arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@» não foi encontrado."},
      {failed(FailureKind::archive_missing, Reason::cannot_open),
       "Não foi possível abrir o arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»."},
      {failed(FailureKind::archive_damaged, Reason::crc_mismatch, "Dados/Clientes.dat"),
       "O arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@» está danificado: o conteúdo de «Dados\\Clientes.dat» "
       "não confere com o código de verificação (CRC)."},
      {failed(FailureKind::archive_damaged, Reason::no_end_record),
       "O arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@» está danificado: falta o índice do fim do arquivo "
       "(está incompleto ou não é um arquivo zip)."},
      {failed(FailureKind::entry_refused, Reason::parent_folder, "../evil.txt"),
       "Entrada recusada no arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»: «..\\evil.txt» sairia da pasta de destino."},
      {failed(FailureKind::entry_refused, Reason::encrypted, "Instalação/chave.dat"),
       "Entrada recusada no arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»: «Instalação\\chave.dat» está cifrada."},
      {disk,
       "Espaço insuficiente no disco para extrair o arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»: "
       "são necessários 150,1 MB e há apenas 19,9 MB livres."},
      {small_disk,
       "Espaço insuficiente no disco para extrair o arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»: "
       "são necessários 5 KB e há apenas 0 KB livres."},
      {failed(FailureKind::disk_full, Reason::no_space_left, "a.txt"),
       "Espaço insuficiente no disco: o disco encheu ao extrair «a.txt» do arquivo "
       "«D:\\portugal\\mf\\640\\zeq640_1.in@»."},
      {failed(FailureKind::file_in_use, Reason::in_use, "ZEQ.EXE"),
       "O ficheiro «ZEQ.EXE» está a ser usado por outro programa e não pôde ser substituído. "
       "O arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@» não foi extraído por completo."},
      {failed(FailureKind::write_failed, Reason::cannot_write, "a.txt"),
       "Não foi possível escrever o ficheiro «a.txt» ao extrair o arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»."},
      {failed(FailureKind::write_failed, Reason::cannot_create_folder, "C:\\Zeq"),
       "Não foi possível criar a pasta «C:\\Zeq» ao extrair o arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»."},
      {failed(FailureKind::write_failed, Reason::cannot_replace, "a.txt"),
       "Não foi possível substituir o ficheiro «a.txt» ao extrair o arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»."},
      {failed(FailureKind::target_refused, Reason::link_on_the_way, "C:/usr/zeq/lib"),
       "A pasta «C:\\usr\\zeq\\lib» é uma ligação para outro local (ligação simbólica ou junção): o arquivo "
       "«D:\\portugal\\mf\\640\\zeq640_1.in@» não foi extraído, para que nada seja escrito fora da pasta de destino."},
      {failed(FailureKind::target_refused, Reason::file_where_folder_goes, "C:\\usr\\zeq\\docs"),
       "O arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@» não foi extraído: tem uma pasta «C:\\usr\\zeq\\docs» "
       "onde já existe um ficheiro com esse nome."},
      {failed(FailureKind::target_refused, Reason::folder_where_file_goes, "C:\\usr\\zeq\\rodez.cfg"),
       "O arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@» não foi extraído: tem um ficheiro «C:\\usr\\zeq\\rodez.cfg» "
       "onde já existe uma pasta com esse nome."},
      {failed(FailureKind::entry_refused, Reason::short_name_alias, "CONFIG~1.INI"),
       "Entrada recusada no arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»: «CONFIG~1.INI» tem a forma de um nome "
       "curto do Windows (como CONFIG~1.INI), que pode designar outro ficheiro."},
      {failed(FailureKind::extraction_failed, Reason::out_of_memory),
       "Não há memória suficiente para extrair o arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»."},
      {failed(FailureKind::archive_too_large, Reason::index_too_large),
       "O arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@» não foi extraído: o índice das entradas é demasiado "
       "grande (entradas a mais ou nomes demasiado compridos)."},
      {failed(FailureKind::extraction_failed, Reason::internal_error),
       "Ocorreu um erro inesperado ao extrair o arquivo «D:\\portugal\\mf\\640\\zeq640_1.in@»."},
      {Outcome{}, ""},
  };
  for (const auto& [o, expected] : cases) {
    EXPECT_EQ(cp1252::to_utf8(failure_message(o, archive)), expected) << reason_name(o.reason);
  }
}

TEST(ZipOutcome, NamesWindows1252CannotShowComeOutAsQuestionMarks) {
  EXPECT_EQ(to_windows1252_lossy("Instala\xC3\xA7\xC3\xA3o \xE2\x82\xAC"), "Instala\xE7\xE3o \x80");
  EXPECT_EQ(to_windows1252_lossy("\xE5\x90\x8D\x01.txt"), "??.txt");       // CJK and a control character
  EXPECT_EQ(to_windows1252_lossy("bad\xC3(\xFF\xF0\x9F"), "bad?(???");  // malformed bytes
}

TEST(ZipOutcome, ALongNameIsCutToItsBeginningAndEnd) {
  EXPECT_EQ(readable_name(std::string(120, 'a')), std::string(120, 'a'));
  std::string long_name = std::string(30000, 'd') + "/" + std::string(100, 'e') + "final.txt";
  std::string cut = readable_name(long_name);
  EXPECT_EQ(cut, std::string(69, 'd') + "\xE2\x80\xA6" + std::string(41, 'e') + "final.txt");
  // Characters, not bytes: "ç" is not split.
  std::string cut_utf8 = readable_name(std::string(300, 'x') + "\xC3\xA7");
  EXPECT_TRUE(cut_utf8.ends_with(std::string(49, 'x') + "\xC3\xA7"));
  Outcome o = failed(FailureKind::entry_refused, Reason::name_too_long, long_name);
  EXPECT_LT(failure_message(o, "D:\\a.zip").size(), 300u);
}

TEST(ZipOutcome, EveryReasonHasItsOwnName) {
  std::set<std::string_view> names;
  for (int r = static_cast<int>(Reason::none); r <= static_cast<int>(Reason::internal_error); ++r) {
    std::string_view name = reason_name(static_cast<Reason>(r));
    EXPECT_NE(name, "unknown") << r;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
}

}  // namespace
}  // namespace zeq::zip

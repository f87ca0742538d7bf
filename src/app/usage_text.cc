/*
 * Holds the fixed texts of the console program as lists of UTF-16 lines. Each function builds its
 * list on the first call and hands out the same one afterwards, so callers share it and cannot
 * change it.
 */
#include "app/usage_text.h"

namespace lw {

const std::vector<std::u16string>& BannerLines() {
  // A local static is initialised once, even when several threads make the first call together.
  // LINEWATCHER_VERSION has to be a string literal, because it is joined to its neighbours at
  // compile time; a plain one takes on their u prefix.
  static const std::vector<std::u16string> lines = {
      // "programm" is kept on purpose: users and scripts match the banner.
      u"Console control programm for IPPON UPS",
      // The build puts the project's version here.
      u"linewatcher " LINEWATCHER_VERSION u" by the linewatcher developers, released 15.12.2026",
      u"-----------------------------------------------------------------------------",
  };
  return lines;
}

const std::vector<std::u16string>& UsageLines() {
  // The items carry no line ends, so whoever prints them must add these. Continuation lines are
  // padded with spaces to stay under the description column, so a longer parameter name means
  // realigning the whole block.
  static const std::vector<std::u16string> lines = {
      u"Использование программы и параметры:",
      u"linewatcher [help] [use_port=порт] [beeper_off=true] [ups_command=команда]",
      u"            [log_file_name=файл] [info_file_name=файл]",
      u"help или запуск без параметров : данное сообщение;",
      u"use_port=порт       : использовать для связи с UPS указанный COM-порт,",
      u"                      если параметр опущен, указан несуществующий,",
      u"                      занятый или ошибочный порт, программа попробует",
      u"                      найти UPS, работающие по протоколу \"Centralion",
      u"                      Communications Protocol for UPS\" на всех",
      u"                      зарегистрированных в системе COM-портах;",
      u"beeper_off=true     : отключение beeper'a UPS, если он включен;",
      u"ups_command=команда : команда, для прямой передачи в UPS, если не указана,",
      u"                      выполняется только запрос статуса UPS и отключение",
      u"                      beeper'a UPS, если указан параметр beeper_off=true.",
      u"                      В конце команды указать #13 или $0D для передачи <cr>.",
      u"  Описание протокола \"Centralion Communications Protocol for UPS\" и перечень",
      u"  команд IPPON UPS : http://www.ippon.ru",
      u"log_file_name=файл  : если указан, содержит имя файла, куда будет записываться",
      u"                      подробный отчет работы программы;",
      u"info_file_name=файл : если указан, содержит имя файла, куда будет записываться",
      u"                      подробный статус UPS с расшифровкой значений;",
  };
  return lines;
}

}  // namespace lw

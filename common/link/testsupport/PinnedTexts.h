#pragma once
// The string-table texts the link tests expect, pinned once by number and exact text. A test that
// expects a text takes it from here rather than from the code's own lookup, so that a string
// deleted or changed in resources/strings turns the test red instead of matching "S<number>" on
// both sides; PinnedTexts.MatchTheStringTables checks the table against the lookup.
#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace vexo::test {

inline constexpr std::pair<std::uint32_t, const wchar_t*> kPinnedTexts[] = {
    {41002, L"ЛБ-8.1"},
    {41003, L"ЛБ-8.2"},
    {41004, L"ЛБ-8"},
    {41007, L"ЛБ-10.3"},
    {41008, L"ЛБ-10"},
    {41009, L"ЛБ-4"},
    {41040, L"КЛШ"},
    {41071, L"КЛШ-2"},
    {41074, L"%s элемента %s"},
    {41094, L"Удаленное устройство разорвало соединение"},
    {41095, L"получен пакет от неизвестного устройства %s с адреса %d.%d.%d.%d"},
    {41242, L"КЛШ-3"},
    {43006, L"Преобразователь голоса"},
    {43300,
     L"Приняты данные от устройства %s от %d.%d.%d.%d:%u, устройство доступно через VEXOCloud, данные "
     L"игнорируются"},
    {43301,
     L"Приняты данные через VEXOCloud от устройства %s от %d.%d.%d.%d:%u, устройство доступно "
     L"непосредственно, данные игнорируются"},
    {43302, L"Приняты данные от устройства %s от %d.%d.%d.%d, устройству назначен IP "},
    {43303,
     L"Новый IP:порт для устройства %s %d.%d.%d.%d:%u игнорируется, т.к. со времени предыдущей смены прошло "
     L"< 3 сек. (сейчас %s:%u)"},
    {43304, L"Изменён IP:порт для устройства %s - новый %d.%d.%d.%d:%u старый %s:%u"},
    {43305,
     L"Новый IP:порт для устройства %s %d.%d.%d.%d:%u (сейчас %s:%u) - игнорируется, т.к. не известен "
     L"получатель: %s"},
    {43306, L"Не известен получатель: %s -> %s от IP %d.%d.%d.%d"},
    {43307, L"Приняты данные от собственного идентификатора %s - %d.%d.%d.%d:%u"},
    {43308, L"Данные от %u.%u.%u.%u:%u не расшифровываются"},
    {43471, L"ЛБ %s - ключ не совпадает с ключом умолчания, данные игнорируются"},
    {43472, L"ЛБ %s - ключ не совпадает с ключом в параметрах связи с этим ЛБ, данные игнорируются"},
};

// The pinned text of the number; a test failure when the number is not pinned.
inline std::wstring Pinned(std::uint32_t id) {
  for (const auto& [number, text] : kPinnedTexts)
    if (number == id) return text;
  ADD_FAILURE() << "string " << id << " is not pinned";
  return {};
}

}  // namespace vexo::test

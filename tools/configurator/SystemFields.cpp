/*
 * Reads, checks and writes the system page's fields, and turns the unit's time answer into display
 * text. For the settings the path is ReadSystem, then CheckSystem on what the user left, then
 * WriteSystem, which relies on that check. For the clock, TakeTimeAnswer stores the raw values and
 * ShowTime passes them through NtpSeconds, ZoneTime and SplitNtpTime. A zone is an index into
 * kZoneNames throughout, and its offset is parsed from the name itself, so names and offsets
 * cannot drift apart.
 */
#include "tools/configurator/SystemFields.h"

#include <cwctype>

#include "common/link/crypto/LinkKey.h"
#include "common/link/v7/EndpointV7.h"
#include "platform/text/Format.h"

namespace {

// Identifier and MAC each have two places. ReadSystem turns to the second when the first is
// erased, and WriteSystem writes the first.
constexpr std::size_t kIdent = 1025, kIdent2 = 1078, kMac = 1029, kMac2 = 1082, kKey = 1035, kPing = 1052,
                      kZone = 1053, kNtp = 1376;
constexpr std::size_t kKeySize = 16, kMacSize = 6;

// The zones' names; each begins with its offset from UTC. The console's update family holds some
// of their string numbers, so the configurator keeps them itself.
constexpr const wchar_t* kZoneNames[kZoneCount] = {
    L"UTC-12:00 Линия перемены дат",
    L"UTC-11:00 Время в формате UTC -11",
    L"UTC-10:00 Алеутские острова, Гаваи",
    L"UTC-9:30 Маркизские острова",
    L"UTC-09:00 Аляска",
    L"UTC-08:00 Нижняя Калифорния",
    L"UTC-08:00 Тихоокеанское время(США и Канада",
    L"UTC-07:00 Аризона(США)",
    L"UTC-07:00 Лас-Пас, Мазатлан, Чихуахуа",
    L"UTC-06:00 Гвадалахара, Мехико, Монтерей",
    L"UTC-06:00 о. Пасхи",
    L"UTC-05:00 Богота, Кито, Лима, Рио-Бранко",
    L"UTC-05:00 Восточное время(США и Канада",
    L"UTC-05:00 Гавана, Гаити, Индиана(восток)",
    L"UTC-04:30 Венесуэла",
    L"UTC-04:00 Сантьяго, Куба",
    L"UTC-04:00 Пуэрто-Рико, Тринидад и Тобаго",
    L"UTC-03:30 Ньюфаундленд (Канада",
    L"UTC-03:00 Буэнос-Айрес, Гренландия, Монтевидео, Сальвадор",
    L"UTC-02:00 Время в формате UTC-02",
    L"UTC-01:00 Азорские о-ва",
    L"UTC-00:00 Дублин, Эдинбург, Лиссабон, Лондон",
    L"UTC-00:00 Рейкьявик",
    L"UTC+01:00 Касабланка",
    L"UTC+01:00 Амстердам, Берлин, Берн, Вена, Рим, Стокгольм",
    L"UTC+01:00 Белград, Братислава, Будапешет, Прага",
    L"UTC+02:00 Амман",
    L"UTC+02:00 Калининград, Афины, Бухарест",
    L"UTC+03:00 Москва, Минск, Найроби, Багдад",
    L"UTC+03:00 Санкт-Петербург, Стамбул, Кувейт",
    L"UTC+03:30 Тегеран",
    L"UTC+04:00 Астрахань, Ульяновск, Баку, Волгоград, Ереван, Ижевск, Самара",
    L"UTC+04:30 Кабул",
    L"UTC+05:00 Ашхабад, Ташкент, Екатеринбург, Карачи",
    L"UTC+05:30 Шри-Джаявардене-пура-Котте",
    L"UTC+05:45 Катманду",
    L"UTC+06:00 Астана, Дакка, Омск",
    L"UTC+06:30 Янгон",
    L"UTC+07:00 Новосибирск, Барнаул, Горно-Алтайск, Томск, Красноярск",
    L"UTC+08:00 Иркутск, Пекин, Куала-Лумпур",
    L"UTC+09:00 Осака, Саппоро, Токио, Пхеньян, Чита, Якутск",
    L"UTC+09:30 Аделаида, Дарвин",
    L"UTC+10:00 Владивосток, Канберра, Сидней",
    L"UTC+10:30 Лорд-Хау",
    L"UTC+11:00 Магадан, Сахалин",
    L"UTC+11:30 о.Норфолк",
    L"UTC+12:00 Анадырь, Петропавловск-Камчатский",
    L"UTC+12:45 Новая Зеландия",
    L"UTC+13:00 Тонга",
    L"UTC+14:00 о.Киритимати"};

constexpr std::uint64_t kSecondsTo2000 = 3155673600ULL;  // 1900-01-01 to 2000-01-01
constexpr const wchar_t* kSources[] = {L"Eth NTP", L"WiFi NTP", L"VEXO NTP"};
constexpr wchar_t kNotDefined[] = L"not defined";

std::wstring MacText(const CParamImage& image, std::size_t address) {
  std::wstring out;
  for (std::size_t i = 0; i < kMacSize; ++i) out += vexo::Format(L"%02X", image.Byte(address + i));
  return out;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

SystemFields ReadSystem(const CParamImage& image) {
  SystemFields f;
  f.identErased = AllErased(image, kIdent, 4);
  // The second place is tested for erasure too, so four 0xFF bytes are not taken for a number.
  const std::size_t identAt = !f.identErased ? kIdent : kIdent2;
  if (!AllErased(image, identAt, 4)) f.ident = ReadIdent(image, identAt);
  // 1 is the lowest identifier CheckSystem accepts.
  if (f.ident == 0) f.ident = 1;
  f.macErased = AllErased(image, kMac, kMacSize);
  f.mac = MacText(image, f.macErased ? kMac2 : kMac);
  for (std::size_t i = 0; i < kKeySize; ++i) {
    const std::uint8_t b = image.Byte(kKey + i);
    // The page learns whether a key is there, not its bytes; one byte other than 0 and 0xFF is
    // enough.
    if (b != 0 && b != 0xFF) f.keySet = true;
  }
  // An erased byte (0xFF) reads as ping switched on.
  f.ping = image.Byte(kPing) != 0;
  // kZoneCount, one past the last name, stands for no zone, and WriteSystem turns it back into
  // 0xFF.
  f.zone = image.Byte(kZone) < kZoneCount ? image.Byte(kZone) : kZoneCount;
  f.ntp = ReadZeroText(image, kNtp);
  return f;
}

// Returns the first field that fails, so the order of the tests decides which control is reported.
// Identifier and MAC are tested only while they can be edited, and the repeated key only when the
// key was changed.
std::optional<PageError> CheckSystem(const SystemInput& in, bool identEnabled, bool keyChanged) {
  if (identEnabled && !ParseInRange(in.ident, 1, kMaxIdentV7))
    return PageError{kCtlSysIdent, 0, RangeText(1, kMaxIdentV7)};
  if (in.key.size() > kKeySize) return PageError{kCtlSysKey, 0, LengthText(kKeySize)};
  if (in.repeat.size() > kKeySize) return PageError{kCtlSysRepeat, 0, LengthText(kKeySize)};
  if (in.ntp.size() > 31) return PageError{kCtlSysNtp, 0, LengthText(31)};
  if (identEnabled) {
    if (in.mac.size() != 2 * kMacSize) return PageError{kCtlSysMac, kStrMacLength, {}};
    for (const wchar_t c : in.mac)
      if (HexDigit(c) < 0) return PageError{kCtlSysMac, kStrMacBadChar, {}};
  }
  if (keyChanged && in.key != in.repeat) return PageError{kCtlSysKey, kStrKeyMismatch, {}};
  return std::nullopt;
}

// Call it with input CheckSystem has accepted: HexDigit's -1 for a wrong character is not tested
// again here. The result tells the caller whether a new key went into the image.
bool WriteSystem(CParamImage& image, const SystemInput& in, bool identEnabled, bool keyChanged) {
  // An untouched key field leaves the stored key as it is. A changed one is stored as the key
  // derived from the phrase, not as the typed text.
  if (keyChanged) {
    const CLinkKey key = CLinkKey::FromPhrase(in.key);
    image.SetParamByte(kKey, key.m_key);
  }
  if (identEnabled) {
    WriteIdent(image, kIdent, static_cast<std::uint32_t>(ParseInRange(in.ident, 1, kMaxIdentV7).value_or(1)));
    std::uint8_t mac[kMacSize] = {};
    // Characters 2i and 2i + 1 make byte i, so "0A1B" begins with 0x0A and 0x1B.
    for (std::size_t i = 0; i < kMacSize && 2 * i + 1 < in.mac.size(); ++i)
      mac[i] = static_cast<std::uint8_t>(HexDigit(in.mac[2 * i]) * 16 + HexDigit(in.mac[2 * i + 1]));
    image.SetParamByte(kMac, mac);
  }
  const std::uint8_t ping = in.ping ? 1 : 0;
  image.SetParamByte(kPing, std::span(&ping, 1));
  const std::uint8_t zone = in.zone >= 0 && in.zone < kZoneCount ? static_cast<std::uint8_t>(in.zone) : 0xFF;
  image.SetParamByte(kZone, std::span(&zone, 1));
  WriteText32(image, kNtp, in.ntp);
  return keyChanged;
}

NtpDate SplitNtpTime(std::uint64_t seconds) {
  NtpDate d;
  const std::uint64_t days = seconds / 86400, rest = seconds % 86400;
  d.hour = static_cast<int>(rest / 3600);
  d.minute = static_cast<int>(rest / 60 % 60);
  d.second = static_cast<int>(rest % 60);
  // Day 0, 1900-01-01, was a Monday, so 1 is Monday and 7 is Sunday.
  d.weekDay = static_cast<int>(days % 7) + 1;
  // Days since 0000-03-01, then eras of 400 years (146097 days) as the civil calendar counts.
  const std::int64_t z = static_cast<std::int64_t>(days) + 693901;  // 1900-01-01 from 0000-03-01
  const std::int64_t era = z / 146097;
  // Years are counted from March, which puts the leap day at the end of a year. For 2000-01-01
  // days is 36524 and z 730425, which gives era 4 and day 146037 of that era.
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365; in the example yoe is 399 and doy 306.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months run from 0 for March to 11 for February, and 153 is the length of five months from
  // March. Here mp is 10 and the day 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March year before, hence the added 1: 399 + 1600 + 1 =
  // 2000.
  d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
  return d;
}

std::wstring ZoneName(int zone) { return zone >= 0 && zone < kZoneCount ? kZoneNames[zone] : std::wstring(); }

std::optional<int> ZoneOffset(int zone) {
  if (zone < 0 || zone >= kZoneCount) return std::nullopt;
  // "UTC", the sign, hours, ":" and minutes.
  const std::wstring_view name = kZoneNames[zone];
  const int sign = name[3] == L'-' ? -1 : 1;
  // Hours are cut out by the colon's place because they may have one digit: "UTC-9:30" gives -(9 *
  // 60 + 30) = -570 minutes.
  const std::size_t colon = name.find(L':');
  const auto hours = ParseInRange(name.substr(4, colon - 4), 0, 14);
  const auto minutes = ParseInRange(name.substr(colon + 1, 2), 0, 59);
  // Both values are used untested, so every name in the table must keep the form sign, hours up to
  // 14, colon, two digits of minutes.
  return sign * static_cast<int>(*hours * 60 + *minutes);
}

// An unknown zone counts as offset 0. The sum is signed because a western zone can take a small
// time below zero, which is then held at 0.
NtpDate ZoneTime(int zone, std::uint64_t seconds) {
  const std::int64_t offset = std::int64_t(ZoneOffset(zone).value_or(0)) * 60;
  const std::int64_t local = static_cast<std::int64_t>(seconds) + offset;
  return SplitNtpTime(local < 0 ? 0 : static_cast<std::uint64_t>(local));
}

// The 32-bit count of seconds since 1900 wraps in February 2036. Values before 2000 are therefore
// taken as counted after the wrap: 0 becomes 4294967296, which is 2036-02-07 06:28:16.
std::uint64_t NtpSeconds(std::uint32_t wire) {
  return wire < kSecondsTo2000 ? std::uint64_t(wire) + (std::uint64_t(1) << 32) : wire;
}

// Each field has its own length test, so a short answer updates the leading fields and leaves the
// rest at their earlier values.
void TakeTimeAnswer(TimeState& state, std::span<const std::uint8_t> data) {
  if (data.size() >= 2) state.zone = data[1];
  if (data.size() >= 6)
    state.time = std::uint32_t(data[2]) | (std::uint32_t(data[3]) << 8) | (std::uint32_t(data[4]) << 16) |
                 (std::uint32_t(data[5]) << 24);
  if (data.size() >= 7) state.source = data[6];
  if (data.size() >= 8) state.quality = data[7];
}

TimeDisplay ShowTime(const TimeState& s) {
  TimeDisplay out;
  const bool zoneKnown = s.zone >= 0 && s.zone < kZoneCount;
  // The time is tested raw, since NtpSeconds would turn a 0 into a date in 2036. The source test
  // also keeps the index within kSources.
  if (s.source >= 0 && s.source <= 2 && s.time != 0) {
    // With a valid time but an unknown zone the name stays empty and the time shown is UTC.
    out.zone = zoneKnown ? ZoneName(s.zone) : std::wstring();
    const NtpDate d = ZoneTime(s.zone, NtpSeconds(s.time));
    out.local =
        vexo::Format(L"%02d.%02d.%04d %02d:%02d:%02d", d.day, d.month, d.year, d.hour, d.minute, d.second);
    out.source = kSources[s.source];
    // Lower is better, and each limit belongs to the worse colour: 159 is green, 160 yellow, 239
    // orange, 240 red.
    out.colour = s.quality < 160   ? TimeColour::Green
                 : s.quality < 208 ? TimeColour::Yellow
                 : s.quality < 240 ? TimeColour::Orange
                                   : TimeColour::Red;
  } else {
    out.zone = zoneKnown ? ZoneName(s.zone) : std::wstring(kNotDefined);
    out.local = out.source = kNotDefined;
  }
  return out;
}

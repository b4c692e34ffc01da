/*
 * Pairs a fixed table of controls and labels with a function that gathers the matching texts from
 * one lift. Only the index ties the two, so text i belongs to the control in row i of the table.
 */
#include "console/config/InfoLiftData.h"

#include "console/model/LiftB.h"

namespace vexo {

// The control numbers do not ascend at the end (1122, 1100, 1289), so a row must be found by its
// index. A row removed here without lowering kInfoLiftFields still compiles and leaves a last row
// with a null label.
const std::array<InfoLiftField, kInfoLiftFields> kInfoLiftLayout{{
    {1093, InfoLiftField::Combo, L"Владелец лифта"},
    {1095, InfoLiftField::Combo, L"Бригадир"},
    {1097, InfoLiftField::Combo, L"Электромеханик"},
    {1099, InfoLiftField::Edit, L"Регистрационный №"},
    {1101, InfoLiftField::Combo, L"Модель лифта"},
    {1103, InfoLiftField::Combo, L"Грузоподъемность, кг"},
    {1105, InfoLiftField::Combo, L"Скорость, м/с"},
    {1107, InfoLiftField::Combo, L"Количество остановок"},
    {1109, InfoLiftField::Combo, L"Год ввода в эксплуатацию"},
    {1111, InfoLiftField::Combo, L"Дата очередного тех.освид."},
    {1113, InfoLiftField::Combo, L"Изготовитель лифта"},
    {1115, InfoLiftField::Combo, L"Редуктор ГП"},
    {1117, InfoLiftField::Combo, L"Электродвигатель ГП"},
    {1119, InfoLiftField::Combo, L"Канатоведущий шкив, мм"},
    {1121, InfoLiftField::Combo, L"Шкаф управления"},
    {1122, InfoLiftField::Combo, L"Связист"},
    {1100, InfoLiftField::Edit, L"Заводской № ЛБ"},
    {1289, InfoLiftField::Note, L"Примечание"},
}};

std::array<std::wstring, kInfoLiftFields> InfoLiftTexts(const CLiftB& lift) {
  // The const block of a lift without reference data reads empty and makes none.
  const CLiftB::References& r = lift.Refs();
  // Same order as the table: index 7, TotlStop, goes to control 1107, and index 16, FactoryNumLU,
  // to control 1100.
  return {lift.Owner, r.ServBrig, r.Mehan,     r.RegNum,       lift.Model,        lift.Wight,
          r.Speed,    r.TotlStop, r.JobYear,   r.DatTO,        r.Manuf,           r.Reduct,
          r.ElDriver, r.Kanat,    r.SkafManag, lift.SignalMan, lift.FactoryNumLU, lift.Comment};
}

}  // namespace vexo

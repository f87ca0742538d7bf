#include "ups/status_bits.h"

namespace lw {

const StatusBit kStatusBits[kStatusBitCount] = {
    {u"Utility", u"1=Fail !", u"0=Normal", u"нет сети, UPS работает от батареи", u"сеть в норме",
     "utility_fail"},
    {u"Battery", u"1=Low !", u"0=Normal", u"батарея разряжена, скоро отключение",
     u"батарея в норме", "battery_low"},
    {u"AVR", u"1=Active !", u"0=Normal", u"работает стабилизатор напряжения",
     u"стабилизатор не нужен", "avr_active"},
    {u"UPS State", u"1=UPS Failed !", u"0=Normal", u"неисправность UPS", u"UPS исправен",
     "ups_failed"},
    {u"UPS Type", u"1=Line-Interactive", u"0=Online", u"тип UPS: интерактивный",
     u"тип UPS: онлайн (двойное преобразование)", "line_interactive"},
    {u"Test", u"1=In Progress", u"0=Not in Progress", u"идёт самотестирование", u"тест не идёт",
     "test_in_progress"},
    {u"Shutdown", u"1=Active", u"0=Not active", u"UPS выполняет отключение нагрузки",
     u"отключения нет", "shutdown_active"},
    {u"Beeper", u"1=On", u"0=Off", u"звуковой сигнал включён (звучит)", u"сигнал выключен",
     "beeper_on"},
};

}  // namespace lw

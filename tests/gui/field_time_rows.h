#pragma once
// A field's /M written at +08'00', at -06'00' and without a zone, read on
// machines in three zones: the signing-time line the views show for each.
// The instant is shown in the machine's zone and called local; the /M
// without a zone is shown as written and not called local.
namespace field_time {

struct row {
    const char* zone;
    const char* mtime;
    const char* line;
};

inline constexpr char plus[] = "D:20180915161035+08'00'";
inline constexpr char minus[] = "D:20180915161035-06'00'";
inline constexpr char bare[] = "D:20180915161035";

inline constexpr row rows[] = {
    {"UTC", plus, "Signing time: 2018-09-15 08:10:35(local time)"},
    {"UTC", minus, "Signing time: 2018-09-15 22:10:35(local time)"},
    {"UTC", bare, "Signing time: 2018-09-15 16:10:35"},
    {"Asia/Shanghai", plus, "Signing time: 2018-09-15 16:10:35(local time)"},
    {"Asia/Shanghai", minus, "Signing time: 2018-09-16 06:10:35(local time)"},
    {"Asia/Shanghai", bare, "Signing time: 2018-09-15 16:10:35"},
    {"America/Costa_Rica", plus, "Signing time: 2018-09-15 02:10:35(local time)"},
    {"America/Costa_Rica", minus, "Signing time: 2018-09-15 16:10:35(local time)"},
    {"America/Costa_Rica", bare, "Signing time: 2018-09-15 16:10:35"},
};

}  // namespace field_time

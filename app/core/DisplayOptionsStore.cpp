// The chromatogram and spectrum display options kept per user: one settings key per
// group of options, read when the document is made and written when it goes.
//
// Every group is a run of rows of one table (key, value name, member); the member's
// type decides how the value is stored. A group is read whole or not at all.

#include <span>
#include <variant>

#include "app/core/MerovanApp.h"
#include "suite/setlan/Setlan.h"

namespace {

using Member = std::variant<int*, double*, COLORREF*, QString*>;

// One row of a group. The accessor returns a pointer into whichever record it is given, so the
// same row serves the live record when saving and the scratch copy when loading.
template <class Record>
struct Field {
    const char* name;
    Member (*member)(Record&);
};

// Ties a settings key to its rows. The span only refers to the row array, so that array must have
// static lifetime, as the tables below do.
template <class Record>
struct Group {
    const char* key;
    std::span<const Field<Record>> fields;
    // Colours: a key whose every value is 0 was written by a program whose records
    // started black on black; it is read as unset.
    bool bAllZeroIsUnset = false;
};

// Makes a row from a lambda without captures, which converts to the plain function pointer in
// Field. The member's own type selects the alternative of Member; a bool or a float member matches
// none and does not compile.
#define MV_FIELD(R, name, expr) Field<R>{name, [](R& o) -> Member { return &o.expr; }}

using Chro = ChroDisplayOptions;
using Spec = SpecDisplayOptions;

// The quoted names are the stored value names, so renaming one cuts it off from what users already
// have. The groups are all or nothing: if one of these 13 reads fails, the other 12 are dropped as
// well.
const Field<Chro> kChroLabels[] = {
    MV_FIELD(Chro, "Time", m_nLabelTime),      MV_FIELD(Chro, "Scan", m_nLabelScan),
    MV_FIELD(Chro, "Name", m_nLabelName),      MV_FIELD(Chro, "Base", m_nLabelBase),
    MV_FIELD(Chro, "Flags", m_nLabelFlags),    MV_FIELD(Chro, "Offset", m_nLabelOffset),
    MV_FIELD(Chro, "Rotate", m_nLabelRotate),  MV_FIELD(Chro, "Boxed", m_nLabelBoxed),
    MV_FIELD(Chro, "Threshold", m_dLabelThreshold), MV_FIELD(Chro, "OffsetDigits", m_dLabelOffsetDigits),
    MV_FIELD(Chro, "Area", m_nLabelArea),      MV_FIELD(Chro, "Height", m_nLabelHeight),
    MV_FIELD(Chro, "SN", m_nLabelSN),
};
const Field<Chro> kChroStyle[] = {
    MV_FIELD(Chro, "Style", m_nStyle),         MV_FIELD(Chro, "Overlay", m_nOverlay),
    MV_FIELD(Chro, "Backdrop", m_nBackdrop),   MV_FIELD(Chro, "Elevation", m_dElevation),
    MV_FIELD(Chro, "Skew", m_dSkew),
};
// Only colour rows belong here, because a row of another type would switch off the all-zero test
// in LoadGroup.
const Field<Chro> kChroColors[] = {
    MV_FIELD(Chro, "BackColor", m_crBack),
    MV_FIELD(Chro, "TraceColor0", m_crTrace[0]), MV_FIELD(Chro, "TraceColor1", m_crTrace[1]),
    MV_FIELD(Chro, "TraceColor2", m_crTrace[2]), MV_FIELD(Chro, "TraceColor3", m_crTrace[3]),
    MV_FIELD(Chro, "TraceColor4", m_crTrace[4]), MV_FIELD(Chro, "TraceColor5", m_crTrace[5]),
    MV_FIELD(Chro, "TraceColor6", m_crTrace[6]), MV_FIELD(Chro, "TraceColor7", m_crTrace[7]),
};
const Field<Chro> kChroNormalization[] = {
    MV_FIELD(Chro, "Normal Mode", m_nNormalMode), MV_FIELD(Chro, "Auto Zero", m_nAutoZero),
};
const Field<Chro> kChroAxes[] = {
    MV_FIELD(Chro, "XAxesName", m_strXAxisName), MV_FIELD(Chro, "YAxesName", m_strYAxisName),
    MV_FIELD(Chro, "XNamed", m_nXNamed),   MV_FIELD(Chro, "YNamed", m_nYNamed),
    MV_FIELD(Chro, "XOffset", m_nXOffset), MV_FIELD(Chro, "YOffset", m_nYOffset),
    MV_FIELD(Chro, "Split", m_nSplit),     MV_FIELD(Chro, "Splits", m_nSplits),
};

// "LabelDecimals" is also written singly by SetSpecLabelDecimals, which spells the name out again;
// change both together.
const Field<Spec> kSpecLabels[] = {
    MV_FIELD(Spec, "Mass", m_nLabelMass),      MV_FIELD(Spec, "Flags", m_nLabelFlags),
    MV_FIELD(Spec, "Offset", m_nLabelOffset),  MV_FIELD(Spec, "Rotate", m_nLabelRotate),
    MV_FIELD(Spec, "Boxed", m_nLabelBoxed),    MV_FIELD(Spec, "Threshold", m_dLabelThreshold),
    MV_FIELD(Spec, "OffsetDigits", m_dLabelOffsetDigits), MV_FIELD(Spec, "LabelDecimals", m_nLabelDecimals),
};
const Field<Spec> kSpecStyle[] = {
    MV_FIELD(Spec, "Style", m_nStyle),         MV_FIELD(Spec, "Overlay", m_nOverlay),
    MV_FIELD(Spec, "Backdrop", m_nBackdrop),   MV_FIELD(Spec, "Elevation", m_dElevation),
    MV_FIELD(Spec, "Skew", m_dSkew),
};
const Field<Spec> kSpecColors[] = {
    MV_FIELD(Spec, "BackColor", m_crBack),       MV_FIELD(Spec, "ProfileColor", m_crProfile),
    MV_FIELD(Spec, "ZeroColor", m_crZero),       MV_FIELD(Spec, "HundredColor", m_crHundred),
    MV_FIELD(Spec, "RegularColor", m_crRegular), MV_FIELD(Spec, "SaturatedColor", m_crSaturated),
};
const Field<Spec> kSpecNormalization[] = {
    MV_FIELD(Spec, "Normal Mode", m_nNormalMode), MV_FIELD(Spec, "Scale All Same", m_nScaleAllSame),
    MV_FIELD(Spec, "Auto Zero", m_nAutoZero),     MV_FIELD(Spec, "Min Y", m_dMinY),
    MV_FIELD(Spec, "Max Y", m_dMaxY),
};
const Field<Spec> kSpecAxes[] = {
    MV_FIELD(Spec, "XAxesName", m_strXAxisName), MV_FIELD(Spec, "YAxesName", m_strYAxisName),
    MV_FIELD(Spec, "ZAxesName", m_strZAxisName),
    MV_FIELD(Spec, "XNamed", m_nXNamed),   MV_FIELD(Spec, "YNamed", m_nYNamed),
    MV_FIELD(Spec, "ZNamed", m_nZNamed),
    MV_FIELD(Spec, "XOffset", m_nXOffset), MV_FIELD(Spec, "YOffset", m_nYOffset),
    MV_FIELD(Spec, "Split", m_nSplit),     MV_FIELD(Spec, "Splits", m_nSplits),
};

#undef MV_FIELD

// Group order: Labels, Style, Colors, Normalization, Axes.
enum GroupIndex { kLabels, kStyle, kColors, kNormalization, kAxes, kGroupCount };

// The entries are matched to GroupIndex by position alone, so a new or moved group must change in
// the enum, here and in kSpecGroups alike.
const Group<Chro> kChroGroups[kGroupCount] = {
    {"Merovan\\Display Options\\Chro\\Labels", kChroLabels},
    {"Merovan\\Display Options\\Chro\\Style", kChroStyle},
    {"Merovan\\Display Options\\Chro\\Colors", kChroColors, true},
    {"Merovan\\Display Options\\Chro\\Normalization", kChroNormalization},
    {"Merovan\\Display Options\\Chro\\Axes", kChroAxes},
};
const Group<Spec> kSpecGroups[kGroupCount] = {
    {"Merovan\\Display Options\\Spec\\Labels", kSpecLabels},
    {"Merovan\\Display Options\\Spec\\Style", kSpecStyle},
    {"Merovan\\Display Options\\Spec\\Colors", kSpecColors, true},
    {"Merovan\\Display Options\\Spec\\Normalization", kSpecNormalization},
    {"Merovan\\Display Options\\Spec\\Axes", kSpecAxes},
};

// Writes every row of the group from the record. The record is only read; it is taken by non-const
// reference because the accessors return mutable pointers.
template <class Record>
void SaveGroup(const Group<Record>& group, Record& record) {
    CFRegKey key(HKEY_CURRENT_USER, QString::fromLatin1(group.key), 1, 1);
    for (const Field<Record>& f : group.fields) {
        const QString name = QString::fromLatin1(f.name);
        // The lambda is compiled once for each alternative of Member, and if constexpr drops the
        // calls that do not fit the type. A type added to Member needs its own branch here and in
        // LoadGroup, since the last else treats whatever remains as a string.
        std::visit([&](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, int>) key.WriteInt(name, *p);
            else if constexpr (std::is_same_v<T, double>) key.WriteDouble(name, *p);
            else if constexpr (std::is_same_v<T, COLORREF>) key.WriteDword(name, *p);
            else key.WriteStr(name, *p);
        }, f.member(record));
    }
}

// False when the key did not exist (it is then created from the record's values).
template <class Record>
bool LoadGroup(const Group<Record>& group, Record& record) {
    CFRegKey key(HKEY_CURRENT_USER, QString::fromLatin1(group.key), 0, 0);
    if (!key.IsValid()) {
        // The caller's record is left as it is; its present values become the stored ones.
        SaveGroup(group, record);
        return false;
    }
    // Every value is read into a copy (every read is tried); the record takes the
    // group only when all of them succeeded.
    Record read = record;
    // bAll drops to false at the first failed read; bAllZero survives only while every row is a
    // colour holding 0.
    bool bAll = true;
    bool bAllZero = true;
    for (const Field<Record>& f : group.fields) {
        const QString name = QString::fromLatin1(f.name);
        // Reads straight into the copy's member, so a failure halfway through the group cannot
        // leave the live record half changed.
        const int ok = std::visit([&](auto* p) -> int {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, int>) return key.ReadInt(name, *p);
            else if constexpr (std::is_same_v<T, double>) return key.ReadDouble(name, *p);
            else if constexpr (std::is_same_v<T, COLORREF>) return key.ReadDword(name, *p);
            else return key.ReadStr(name, *p);
        }, f.member(read));
        bAll = bAll && ok != 0;
        // Fetched again after the read, so the test sees the new value. It is a named variable
        // because get_if needs an address.
        const Member m = f.member(read);
        if (const auto* p = std::get_if<COLORREF*>(&m); !p || **p != 0)
            bAllZero = false;
    }
    // Requires that every read succeeded. Nine chromatogram colours of 0 are taken as unset, but a
    // single nonzero one, such as TraceColor3 = 255, makes the group count as a real choice, black
    // background included.
    if (bAll && bAllZero && group.bAllZeroIsUnset) {
        // Read as a key that was not there: the record's values are written over it.
        SaveGroup(group, record);
        return true;
    }
    // The copy differs from the record in this group's members only.
    if (bAll)
        record = read;
    // The result tells whether the key existed, not whether its values were taken: it is true even
    // when a read failed and the record kept what it had.
    return true;
}

} // namespace

// True only if all five chromatogram keys exist; after the first missing one no further key is
// opened. Ask before LoadChroDisplayOptions, because loading creates the missing keys and would
// hide that they were absent.
bool CMerovanApp::ChroDisplayOptionsStored() {
    bool bAll = true;
    for (const Group<Chro>& g : kChroGroups)
        bAll = bAll && CFRegKey(HKEY_CURRENT_USER, QString::fromLatin1(g.key), 0, 0).IsValid();
    m_bChroOptionsStored = bAll;
    return bAll;
}

void CMerovanApp::LoadChroLabels() {
    // The retention time decimals have no row in the table, so they are set from outside the
    // stored group. This happens whenever the key existed, even if its values were not taken; for
    // a newly created key the record's own number stays.
    if (LoadGroup(kChroGroups[kLabels], m_chroDisplayOptions))
        m_chroDisplayOptions.m_nRTLabelDecimals = GetPelorixRetentionTimePrecision();
}
void CMerovanApp::LoadChroStyle() { LoadGroup(kChroGroups[kStyle], m_chroDisplayOptions); }
void CMerovanApp::LoadChroColors() { LoadGroup(kChroGroups[kColors], m_chroDisplayOptions); }
void CMerovanApp::LoadChroNormalization() { LoadGroup(kChroGroups[kNormalization], m_chroDisplayOptions); }
void CMerovanApp::LoadChroAxes() { LoadGroup(kChroGroups[kAxes], m_chroDisplayOptions); }
void CMerovanApp::SaveChroLabels() { SaveGroup(kChroGroups[kLabels], m_chroDisplayOptions); }
void CMerovanApp::SaveChroStyle() { SaveGroup(kChroGroups[kStyle], m_chroDisplayOptions); }
void CMerovanApp::SaveChroColors() { SaveGroup(kChroGroups[kColors], m_chroDisplayOptions); }
void CMerovanApp::SaveChroNormalization() { SaveGroup(kChroGroups[kNormalization], m_chroDisplayOptions); }
void CMerovanApp::SaveChroAxes() { SaveGroup(kChroGroups[kAxes], m_chroDisplayOptions); }

// Unlike the chromatogram labels, the decimals here come from the stored group itself.
void CMerovanApp::LoadSpecLabels() { LoadGroup(kSpecGroups[kLabels], m_specDisplayOptions); }
void CMerovanApp::LoadSpecStyle() { LoadGroup(kSpecGroups[kStyle], m_specDisplayOptions); }
void CMerovanApp::LoadSpecColors() { LoadGroup(kSpecGroups[kColors], m_specDisplayOptions); }
void CMerovanApp::LoadSpecNormalization() { LoadGroup(kSpecGroups[kNormalization], m_specDisplayOptions); }
void CMerovanApp::LoadSpecAxes() { LoadGroup(kSpecGroups[kAxes], m_specDisplayOptions); }
void CMerovanApp::SaveSpecLabels() { SaveGroup(kSpecGroups[kLabels], m_specDisplayOptions); }
void CMerovanApp::SaveSpecStyle() { SaveGroup(kSpecGroups[kStyle], m_specDisplayOptions); }
void CMerovanApp::SaveSpecColors() { SaveGroup(kSpecGroups[kColors], m_specDisplayOptions); }
void CMerovanApp::SaveSpecNormalization() { SaveGroup(kSpecGroups[kNormalization], m_specDisplayOptions); }
void CMerovanApp::SaveSpecAxes() { SaveGroup(kSpecGroups[kAxes], m_specDisplayOptions); }

// Each call deals with its own key and members, so one group that cannot be read does not keep the
// others from loading.
void CMerovanApp::LoadChroDisplayOptions() {
    LoadChroLabels();
    LoadChroStyle();
    LoadChroColors();
    LoadChroNormalization();
    LoadChroAxes();
}

void CMerovanApp::LoadSpecDisplayOptions() {
    LoadSpecLabels();
    LoadSpecStyle();
    LoadSpecColors();
    LoadSpecNormalization();
    LoadSpecAxes();
}

// Writes the five groups but leaves m_bChroOptionsStored alone; StoreChroDisplayOptions is the
// variant that sets it.
void CMerovanApp::SaveChroDisplayOptions() {
    SaveChroLabels();
    SaveChroStyle();
    SaveChroColors();
    SaveChroNormalization();
    SaveChroAxes();
}

void CMerovanApp::StoreChroDisplayOptions() {
    SaveChroDisplayOptions();
    // Set directly, so the flag agrees with the keys just written without opening them again as
    // ChroDisplayOptionsStored does.
    m_bChroOptionsStored = true;
}

void CMerovanApp::SaveSpecDisplayOptions() {
    SaveSpecLabels();
    SaveSpecStyle();
    SaveSpecColors();
    SaveSpecNormalization();
    SaveSpecAxes();
}

// Stores this one value at once and leaves the group's other values untouched. The key's path is
// taken from the table, so it cannot drift from the one LoadSpecLabels reads.
void CMerovanApp::SetSpecLabelDecimals(int nDecimals) {
    CFRegKey key(HKEY_CURRENT_USER, QString::fromLatin1(kSpecGroups[kLabels].key), 1, 1);
    key.WriteInt(QStringLiteral("LabelDecimals"), nDecimals);
    // The record must follow, or the next SaveSpecLabels would write the old number back over the
    // new one.
    m_specDisplayOptions.m_nLabelDecimals = nDecimals;
}

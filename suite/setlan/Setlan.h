#pragma once
// Setlan: the suite's settings. A registry-key class over the profile storage and the
// getters of the suite-wide folders, precisions, per-detector defaults and the external
// report program.
//
// Key paths are relative to the suite's settings root ("Dravell\Pelorix"): the
// application's own key is "Merovan", the display options live under
// "Merovan\Display Options\...", the data-set selection under "\DataSetList\...".

#include <QString>
#include <QtGlobal>

// The two roots a key can be opened on.
enum HKEY : int {
    HKEY_CURRENT_USER = 1,
    HKEY_LOCAL_MACHINE = 2,
};

// One settings key. Construction opens the key; with a non-zero create flag it is
// created when missing ((1, 1) creates, (0, 0) only opens). The second flag is the
// access flag of the original interface and changes nothing here.
//
// Every read and write answers non-zero on success. A read that fails (invalid key,
// missing value, a value that is not of the asked type) answers 0 and leaves its output
// argument untouched, so "keep the old value unless every read succeeded" is easy.
// Writes on an invalid key fail: a key opened without creation must exist to be written.
//
// Storage: ints and DWORDs are decimal text and share one range (a DWORD value reads as
// an int with the same 32 bits, as in the registry); doubles are the shortest text that
// reads back to the same bits; texts are stored as they are.
class CFRegKey {
public:
    CFRegKey(HKEY root, const QString& path, int create = 0, int access = 0);

    int IsValid() const { return m_valid ? 1 : 0; }
    HKEY Root() const { return m_root; }
    const QString& Path() const { return m_path; }

    int ReadInt(const QString& name, int& value) const;
    int WriteInt(const QString& name, int value);
    int ReadDword(const QString& name, quint32& value) const;
    int WriteDword(const QString& name, quint32 value);
    int ReadDouble(const QString& name, double& value) const;
    int WriteDouble(const QString& name, double value);
    int ReadStr(const QString& name, QString& value) const;
    int WriteStr(const QString& name, const QString& value);

    int DeleteValue(const QString& name);
    int HasValue(const QString& name) const;

private:
    bool ReadRaw(const QString& name, QString& text) const;
    bool WriteRaw(const QString& name, const QString& text);

    HKEY m_root;
    QString m_path;
    bool m_valid = false;
};

// --- The suite-wide settings ---------------------------------------------------
//
// Each getter reads the key "Suite Settings" of the current user first, then the
// machine-wide one, and falls back to a default when neither holds a usable value.
// The names of the values are given in Setlan.cpp next to each getter.

// Mass decimals (default 2).
int GetPelorixMassPrecision();
// The mass tolerance (default 500.0) and its unit (0 MMU, 1 PPM; default 0).
double GetPelorixMassResolution();
int GetPelorixMassResolutionUnit();
// Retention-time decimals; 2 when the suite gives none (or an unusable value).
int GetPelorixRetentionTimePrecision();

// The suite's folders, each with a closing '/'. The defaults lie below the user's data
// folder (…/Dravell/Pelorix/Data, Methods, Templates; below the profile root when tests
// redirect it) and are created when asked for.
QString GetPelorixDataPath();
QString GetPelorixMethodPath();
QString GetPelorixTemplatesPath();
// The suite's help file; empty when none is set up.
QString GetPelorixHTMLHelpFile();

// Per-detector defaults (detector type: 0 mass spectrometer, 3 PDA, ...), read from
// "Suite Settings\Devices\<type>".
int GetPelorixDefaultIsLabelFromDetectorForDevice(int detectorType);   // default TRUE
int GetPelorixDefaultScalingForDevice(int detectorType);               // default 0
QString GetPelorixDefaultUserLabelForDevice(int detectorType);         // intensity-axis label
QString GetPelorixDefaultMassLabelForDevice(int detectorType);         // mass / x-axis label
int GetPelorixDefaultPeakDetectionTypeForDevice(int detectorType);     // default 0

// The external report program ("Suite Settings\Dremsa"). The program path is read from
// the system profile only (the administrator's), empty when none is set up; the answer
// is non-zero when it is not empty.
int GetDremsaProgramPathName(QString& path);
// The template extension routed to that program, with its dot (default ".xrt").
QString GetDremsaTemplateExtension();
// "|"-separated file-dialog filter for its templates, ending with one "|".
QString GetDremsaTemplateFilter();

// The key below the settings root that holds the values above.
inline constexpr const char* kSuiteSettingsKey = "Suite Settings";

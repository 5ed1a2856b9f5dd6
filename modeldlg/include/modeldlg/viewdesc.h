// Description files of recorded prompts (the same name with the description
// extension beside the file) and ViewDesc, the dialog that lists the files
// of one directory with their descriptions and returns the chosen one.
#pragma once

#include <cstddef>
#include <string>

#include <modeldlg/basedlg.h>

// Control ids of "DIALOG_VIEWDESC".
inline constexpr int kViewDescList = 400;
inline constexpr int kViewDescEdit = 401;
inline constexpr int kViewDescRecord = 415;

// The local folder of a Windows directory text.
std::string LocalDirectory(const char* directory);
// The description file's name of a file: its extension replaced by ext
// ("1500" -> "1500.DSC", "a.vox" -> "a.DSC").
std::string DescriptionName(const std::string& file, const std::string& ext);
// The first max_bytes bytes of a file ("" when it cannot be opened).
std::string ReadFileStart(const std::string& local_path, std::size_t max_bytes);
// The description of a file of the folder; "" for a name that is not a
// plain file name.
std::string ReadDescription(const std::string& local_dir, const std::string& file, const std::string& ext,
                            std::size_t max_bytes);
// Replaces (or, for an empty text, deletes) the description of a file of the
// folder. Only a plain file name (no folder part, no "..") is accepted, so
// the file is always inside the folder; false when refused or not written
// (the old file then stays as it was).
bool WriteDescription(const std::string& local_dir, const std::string& file, const std::string& ext,
                      const std::string& text);
// Replaces (or, for an empty text, deletes) a file of the folder; only a
// plain file name is accepted. False when refused or not written.
bool WriteFolderFile(const std::string& local_dir, const std::string& name, const std::string& text);
// A list line's description: cut at the first line end and at 255 characters.
std::string FirstLine(const std::string& text);
// The first carriage return of every pair of them becomes a blank (the
// soft line breaks of a multi-line field).
std::string JoinSoftBreaks(std::string text);

class ViewDesc : public TGenericForm {
 public:
  // result is emptied here; after Done it holds the file name, a tab and the
  // description (at most size - 1 characters).
  ViewDesc(TWindow* parent, const char* resource, const char* directory, const char* ext, char* result,
           std::size_t size);

  bool EvInitDialog(HWND focus) override;
  LRESULT EvCommand(UINT id, HWND ctl, UINT notify) override;
  bool CanClose() override;

  // The path that the double-click and Record/Listen formed last.
  const std::string& ListenPath() const { return listen_path_; }

 private:
  void ShowSelected();
  void SaveDescription();
  bool SelectedName(std::string* name) const;

  std::string directory_;
  std::string ext_;
  std::string local_;
  char* result_;
  std::size_t size_;
  std::string listen_path_;
};

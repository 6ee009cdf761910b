// The packager's main window: 648 x 468, the buttons, the script list, the
// security box, the popup menu and the platform name, all over Packager.
// Child object names are the control ids.
#pragma once
#include <QAction>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "packager_core/packager.h"
#include "packager_host.h"
#include "script_list_view.h"

class QMenu;

namespace kv::packager {

// Buttons and the popup menu's commands.
enum Command : int {
  kCmdImport = 134, kCmdPack = 111, kCmdClean = 112, kCmdAbout = 113, kCmdAdd = 114, kCmdDelete = 115,
  kCmdMoveUp = 116, kCmdMoveDown = 117, kCmdMoveTop = 118, kCmdMoveBottom = 119, kCmdSecurityAdd = 120,
  kCmdSecurityDelete = 121,
  kMenuDelete = 32772, kMenuMoveUp = 32773, kMenuMoveDown = 32774, kMenuAdd = 32775, kMenuMoveTop = 32776,
  kMenuMoveBottom = 32777,
};

class PackagerWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 648, kHeight = 468;
  // `folder` holds cfg.ini and encrypt.
  PackagerWindow(const QString& folder, PackagerUiHost& host, ProcessRunner& runner, TempSpace& temp);
  ~PackagerWindow() override;

  // The company setting, the platform dialog, then the window is shown.
  // False when the program is to end.
  bool Start();
  // A button or menu command.
  void Command(int id);
  // Brings the list, the security box, the states and the platform name up
  // to date; `select` replaces the list's selection when given.
  void Refresh(std::optional<std::vector<int>> select = std::nullopt);

  Packager& core() { return *core_; }
  ScriptListView* list() const { return list_; }
  QLineEdit* security_box() const { return security_; }
  QMenu* popup() const { return popup_; }
  QPushButton* button(int id) const { return buttons_.value(id); }
  QAction* action(int id) const { return actions_.value(id); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPushButton* AddButton(int id, const char* text, int x, int y);
  void ApplyStates();

  QString folder_;
  PackagerUiHost& host_;
  std::unique_ptr<Packager> core_;
  ScriptListView* list_ = nullptr;
  QLineEdit* security_ = nullptr;
  QMenu* popup_ = nullptr;
  QMap<int, QPushButton*> buttons_;
  QMap<int, QAction*> actions_;
};

}  // namespace kv::packager

#pragma once
// The navigator bar: a toolbar that drives one dataset (move, search, filter, sort, insert,
// delete, post, cancel) with a tools menu (duplicate, bulk values, bookmarks, export, import,
// copy and paste of records, table backup and restore, print). A command spec decides what is
// shown; every command passes the owner's hooks before and after it runs.

#include <QByteArray>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <functional>

class DataSet;
class DataSource;
class QAction;
class QMenu;
class QToolBar;
class QToolButton;

using ImageList = QList<QIcon>;

class TDBNavi : public QFrame
{
    Q_OBJECT
public:
    explicit TDBNavi(QWidget *parent = nullptr);
    ~TDBNavi() override;

    DataSource *dbx;
    QString ExportFelder;
    QString ImportFelder;
    QString Filter;
    QString SortStr;
    QByteArray Bookmark;
    // Before a command: returns the command to run, empty to cancel it.
    std::function<QString(TDBNavi *, const QString &)> myFunc;
    // After a command that ran to its end.
    std::function<void(TDBNavi *, const QString &)> afterFunc;

    QToolBar *ToolBar;
    QMenu *mnTool;
    ImageList Images;   // the toolbar's pictures; AddButton appends to it

    void exec(DataSet *dataSet);
    void setFunc(const QString &spec);
    void execFunc(const QString &command);
    void ReadOnly(bool flag);
    // A button the owner made: moved onto the toolbar; with images, its picture (by its
    // "ImageIndex" property) is copied to the end of Images and the button points there.
    void AddButton(QToolButton *button, const ImageList *images);
    void setButtonPos(QString name, QString lead, int offset);
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName, const QString &delimiter = QString(), const QString &fieldList = QString());

    DataSet *dataSet() const;
    // The action of a control by component name ("btFirst", "mnExport", "lRec"), or nullptr.
    QAction *control(const QString &name) const;
    bool isShown(const QString &name) const;
    void setShown(const QString &name, bool on);
    // Every control, separators, placeholders and added buttons included.
    QList<QAction *> allControls() const;
    // The record number button, for owners and tests.
    QToolButton *recButton() const { return m_rec; }
    // Shows "Go to Record No:" and acts on the answer.
    void askRecordNo();

private:
    void build();
    QAction *addTool(const QString &name, const QString &hint, bool command);
    QAction *addItem(const QString &name, const QString &caption, bool command);
    void updateRec();
    void funcClick();
    QString importFields() const;
    bool openDataSet() const;
    void runCommand(const QString &command, bool &ended);
    void copyRecords(bool all);
    void pasteRecords();
    void backupTable();
    void restoreTable();

    QHash<QString, QAction *> m_controls;
    QList<QAction *> m_order;
    QToolButton *m_rec = nullptr;
    QToolButton *m_tool = nullptr;
    QString m_fileExt = QStringLiteral("txt");
    QString m_openFilter = QStringLiteral("Textdatei (txt)|*.txt|Datei (csv)|*.csv");
    QString m_saveFilter = QStringLiteral("Textdatei (txt)|*.txt|Datei (csv)|*.csv|HTML (htm)|*.htm|XML (xml)|*.xml");
};

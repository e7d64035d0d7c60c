#pragma once
// The group tree of statistics mode: "Mean", one node a member ("Patient0", ... with its file
// name below it) and "Messages" with the lines of the mean computation. Its selection decides
// what the main view draws: the mean's own tracings and those of the chosen members.

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class TStatistics;

// Rebuilds the tree from the group (every node removed first); the nodes of what the main view
// draws now come out selected. Texts wider than the tree wrap onto further lines.
void UpdateGroupTree(QTreeWidget& Tree, const TStatistics& Group);

// The selection rules: a selected file-name node gives way to its member's node (added to the
// selection); nothing of the "Messages" branch stays selected. Then the mean and the members
// whose nodes are selected become visible, every other member hidden.
void ApplyGroupTreeSelection(QTreeWidget& Tree, TStatistics& Group);

// The status-line hint of a node: the member's file, a message in full, or what the node holds.
QString GroupTreeHint(const QTreeWidgetItem& Item);

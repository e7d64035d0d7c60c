// Checks the document node layer: class registration and binding, node caching, casts, removal and
// moves that keep node objects, children found by name, texts replaced in place, change stamps,
// whitespace handling, encodings and parse errors.

#include "model/XMLNode.h"
#include "model/XMLWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace {

class TLeaf : public TXMLNode {};

class TBranch : public TXMLNode {
public:
  int Constructions = 0;

protected:
  void AfterConstruction() override {
    ++Constructions;
    RegisterChildNode<TLeaf>("Leaf");
    RegisterChildNode<TBranch>("Branch");
  }
};

class TTree : public TXMLNode {
protected:
  void AfterConstruction() override { RegisterChildNode<TBranch>("Branch"); }
};

std::shared_ptr<TTree> LoadTree(TXMLDocument& doc, std::string_view xml) {
  doc.LoadFromString(xml);
  return doc.GetDocBinding<TTree>("Tree");
}

TEST(XMLNode, ChildrenGetTheClassTheirParentRegistered) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch><Leaf/><Other/><Branch><Leaf/></Branch></Branch><Leaf/></Tree>");
  auto branch = tree->FirstChild();
  ASSERT_TRUE(branch->TryAs<TBranch>());
  EXPECT_TRUE(branch->Child(0)->TryAs<TLeaf>());
  EXPECT_FALSE(branch->Child(1)->TryAs<TLeaf>());  // unregistered name: plain node
  EXPECT_TRUE(branch->Child(2)->FirstChild()->TryAs<TLeaf>());
  // "Leaf" is not registered by the root, so the root's own Leaf child is a plain node.
  EXPECT_FALSE(tree->LastChild()->TryAs<TLeaf>());
}

TEST(XMLNode, NodeReachedFromBelowStillGetsRegisteredClass) {
  TXMLDocument doc;
  LoadTree(doc, "<Tree><Branch><Leaf/></Branch></Tree>");
  TXMLDocument other;  // the same tree reached through a sibling walk from a deep node
  auto tree = LoadTree(other, "<Tree><Branch><Leaf/></Branch><Branch/></Tree>");
  auto leaf = tree->FirstChild()->FirstChild();
  EXPECT_TRUE(leaf->ParentNode()->NextSibling()->TryAs<TBranch>());
}

TEST(XMLNode, SameElementAlwaysGivesSameObject) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch><Leaf/></Branch></Tree>");
  auto a = tree->FirstChild();
  auto b = tree->FindChild("Branch");
  auto c = tree->Child(0)->FirstChild()->ParentNode();
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.get(), c.get());
  EXPECT_EQ(1, a->As<TBranch>()->Constructions);
  EXPECT_EQ(tree.get(), doc.DocumentElement().get());
}

TEST(XMLNode, WrongCastRaisesDefinedError) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch/></Tree>");
  EXPECT_THROW(tree->FirstChild()->As<TLeaf>(), EIntfCastError);
  EXPECT_EQ(nullptr, tree->FirstChild()->TryAs<TLeaf>());
}

TEST(XMLNode, BindingChecksRootNameAndCreatesMissingRoot) {
  TXMLDocument doc;
  auto tree = doc.GetDocBinding<TTree>("Tree");
  ASSERT_TRUE(tree);
  EXPECT_EQ("Tree", tree->NodeName());
  TXMLDocument other;
  other.LoadFromString("<Forest/>");
  EXPECT_THROW(other.GetDocBinding<TTree>("Tree"), EXMLError);
}

TEST(XMLNode, RootReachedBeforeBindingIsRebound) {
  TXMLDocument doc;
  doc.LoadFromString("<Tree><Branch/></Tree>");
  EXPECT_FALSE(doc.DocumentElement()->TryAs<TTree>());
  auto tree = doc.GetDocBinding<TTree>("Tree");
  EXPECT_TRUE(tree->FirstChild()->TryAs<TBranch>());
}

TEST(XMLNode, RemovedNodeStaysValidWhileHeld) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch Id=\"b\"><Leaf>text</Leaf></Branch><Branch/></Tree>");
  auto branch = tree->FirstChild();
  auto leaf = branch->FirstChild();
  tree->RemoveChild(branch);
  for (int i = 0; i < 200; ++i) tree->RemoveChild(tree->AddChild("Temp"));  // purges run meanwhile
  doc.PurgeRemoved();
  EXPECT_TRUE(branch->IsBound());
  EXPECT_FALSE(branch->IsInDocument());
  EXPECT_EQ(nullptr, branch->ParentNode());
  EXPECT_EQ("b", branch->Attribute("Id"));
  EXPECT_EQ("text", leaf->Text());
  EXPECT_EQ(branch.get(), leaf->ParentNode().get());
  EXPECT_EQ(1, tree->ChildCount());
  // It can be put back, keeping its object.
  tree->AppendNode(branch);
  EXPECT_TRUE(branch->IsInDocument());
  EXPECT_EQ(branch.get(), tree->LastChild().get());
}

TEST(XMLNode, UnreferencedRemovedElementsAreFreed) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree/>");
  const auto before = doc.CachedNodeCount();
  for (int i = 0; i < 500; ++i) {
    auto b = tree->AddChild("Branch");
    b->AddChild("Leaf");
    tree->RemoveChild(b);
  }
  doc.PurgeRemoved();
  EXPECT_EQ(before, doc.CachedNodeCount());
}

TEST(XMLNode, ManyNodesKeepTheirObjectsThroughRemovalsAndPurges) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree/>");
  std::vector<IXMLNode> kept;
  for (int i = 0; i < 3000; ++i) {
    auto b = tree->AddChild("Branch");
    b->SetAttribute("Id", std::to_string(i));
    if (i % 3 == 0) tree->RemoveChild(b);
    else kept.push_back(b);
  }
  doc.PurgeRemoved();
  EXPECT_EQ(kept.size() + 1, doc.CachedNodeCount());
  int index = 0;
  for (auto b = tree->FirstChild(); b; b = b->NextSibling(), ++index) EXPECT_EQ(kept[index].get(), b.get());
  EXPECT_EQ(static_cast<int>(kept.size()), index);
  EXPECT_EQ("2999", tree->LastChild()->Attribute("Id"));
}

// A long text with few elements, a third of them removed and purged, then ten times as many
// added, so the cache grows several times: no node object is lost.
TEST(XMLNode, NodesKeepTheirObjectsWhenTheCacheGrows) {
  std::string xml = "<Tree><Note>" + std::string(600000, 'x') + "</Note>";
  for (int i = 0; i < 300; ++i) xml += "<Branch Id=\"" + std::to_string(i) + "\"/>";
  TXMLDocument doc;
  auto tree = LoadTree(doc, xml + "</Tree>");
  std::vector<IXMLNode> kept = {tree->FirstChild()};
  for (auto b = kept[0]->NextSibling(); b;) {
    auto next = b->NextSibling();
    if (std::stoi(b->Attribute("Id")) % 3 == 0) tree->RemoveChild(b);
    else kept.push_back(b);
    b = next;
  }
  doc.PurgeRemoved();
  EXPECT_EQ(kept.size() + 1, doc.CachedNodeCount());
  for (int i = 0; i < 3000; ++i) kept.push_back(tree->AddChild("Branch"));
  int index = 0;
  for (auto b = tree->FirstChild(); b; b = b->NextSibling(), ++index) EXPECT_EQ(kept[index].get(), b.get());
  EXPECT_EQ(static_cast<int>(kept.size()), index);
  EXPECT_EQ(kept.size() + 1, doc.CachedNodeCount());
}

TEST(XMLNode, MoveKeepsNodeObjectAndRejectsCycles) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch><Leaf/></Branch><Branch/></Tree>");
  auto first = tree->Child(0);
  auto second = tree->Child(1);
  auto leaf = first->FirstChild();
  second->AppendNode(leaf);
  EXPECT_EQ(leaf.get(), second->FirstChild().get());
  EXPECT_EQ(0, first->ChildCount());
  tree->InsertNodeBefore(second, first);
  EXPECT_EQ(second.get(), tree->Child(0).get());
  EXPECT_EQ(1, second->IndexInParent() + first->IndexInParent());
  EXPECT_THROW(leaf->AppendNode(second), EXMLError);
  TXMLDocument other;
  auto foreign = LoadTree(other, "<Tree><Branch/></Tree>");
  EXPECT_THROW(tree->AppendNode(foreign->FirstChild()), EXMLError);
}

// FindChild remembers what it found; every change of the child list makes it look again.
// Each line: an edit, then the child FindChild("Leaf") must answer (by its attribute "n"; empty
// for none).
TEST(XMLNode, ChildFoundByNameFollowsEveryChangeOfTheChildList) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch><Other/></Branch><Branch><Leaf n='moved'/></Branch></Tree>");
  auto branch = tree->Child(0);
  auto other = tree->Child(1);
  const auto found = [&] {
    IXMLNode leaf = branch->FindChild("Leaf");
    return leaf ? leaf->Attribute("n") : std::string();
  };
  IXMLNode added;
  const struct {
    const char* What;
    std::function<void()> Edit;
    const char* Found;
  } cases[] = {
      {"none yet", [] {}, ""},
      {"appended", [&] { (added = branch->AddChild("Leaf"))->SetAttribute("n", "a"); }, "a"},
      {"inserted in front", [&] { branch->InsertChild(0, "Leaf")->SetAttribute("n", "b"); }, "b"},
      {"the first removed", [&] { branch->RemoveChild(branch->FindChild("Leaf")); }, "a"},
      {"moved in before it", [&] { branch->InsertNodeBefore(other->FirstChild(), added); }, "moved"},
      {"moved out again", [&] { other->AppendNode(branch->FindChild("Leaf")); }, "a"},
      {"copied in front", [&] { branch->InsertNodeBefore(branch->AppendCopy(other->FirstChild()), branch->FirstChild()); }, "moved"},
      {"every child removed", [&] { branch->RemoveAllChildren(); }, ""},
      {"a text set", [&] { branch->AddChild("Leaf"); branch->SetText("x"); }, ""},
  };
  for (const auto& c : cases) {
    c.Edit();
    EXPECT_EQ(found(), c.Found) << c.What;
    EXPECT_EQ(branch->FindChild("Leaf").get(), branch->FindChild("Leaf").get()) << c.What;
  }
  doc.LoadFromString("<Tree><Branch><Leaf/></Branch></Tree>");
  EXPECT_FALSE(branch->FindChild("Leaf")) << "unbound";
}

// A child's text is replaced in place or through SetText: the same bytes either way, and each
// store is reported.
TEST(XMLNode, ChildTextsReplacedInPlaceWriteWhatSetTextWrites) {
  const char* xml = "<Tree><A>1</A><B/><C><![CDATA[c]]></C><D>d<E/></D><F><!--f--></F></Tree>";
  TXMLDocument inPlace, replaced;
  auto tree = LoadTree(inPlace, xml);
  auto other = LoadTree(replaced, xml);
  int changes = 0;
  inPlace.OnChange = [&] { ++changes; };
  const struct {
    const char* Name;
    std::string Value;
  } cases[] = {{"A", "22"}, {"A", ""}, {"B", "x&y"}, {"B", std::string("n\0ul", 4)}, {"C", "z"},
               {"D", "e"},  {"F", ""}, {"G", "new"}};
  for (const auto& c : cases) {
    changes = 0;
    tree->SetChildText(c.Name, c.Value);
    other->EnsureChild(c.Name)->SetText(c.Value);
    EXPECT_EQ(XmlNodeToString(tree), XmlNodeToString(other)) << c.Name;
    const std::string read = tree->ChildText(c.Name);
    EXPECT_TRUE(tree->ChildTextIs(c.Name, read)) << c.Name;
    EXPECT_FALSE(tree->ChildTextIs(c.Name, "other")) << c.Name;
    EXPECT_GE(changes, 1) << c.Name;
  }
  EXPECT_EQ(tree->ChildText("B"), "n");
  EXPECT_FALSE(tree->ChildTextIs("Missing", ""));
  auto fresh = LoadTree(inPlace, xml);
  EXPECT_TRUE(fresh->ChildTextIs("F", "")) << "a comment is no text";
  EXPECT_TRUE(fresh->ChildTextIs("C", "c"));
  EXPECT_FALSE(fresh->ChildTextIs("D", "d")) << "a child with elements";
}

// Change stamps: every change below a node raises its stamp above the epoch taken before it,
// its siblings' stamps stay; a move raises both parents.
TEST(XMLNode, ChangeStampsGrowWithChangesBelow) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch><Leaf/><Leaf/></Branch><Branch/></Tree>");
  auto first = tree->Child(0);
  auto second = tree->Child(1);
  auto leaf = first->FirstChild();
  const struct {
    const char* What;
    std::function<void()> Edit;
    bool Tree, First, Second;
  } cases[] = {
      {"nothing", [] {}, false, false, false},
      {"an attribute below", [&] { leaf->SetAttribute("a", "1"); }, true, true, false},
      {"a child text below", [&] { leaf->SetChildText("X", "5"); }, true, true, false},
      {"the same child text again", [&] { leaf->SetChildText("X", "5"); }, true, true, false},
      {"a child added", [&] { second->AddChild("Leaf"); }, true, false, true},
      {"a leaf moved across", [&] { second->AppendNode(leaf); }, true, true, true},
      {"an attribute of the root", [&] { tree->SetAttribute("r", "1"); }, true, false, false},
      {"a removal", [&] { first->RemoveAllChildren(); }, true, true, false},
  };
  for (const auto& c : cases) {
    const std::uint64_t epoch = TXMLNode::TakeChangeEpoch();
    c.Edit();
    EXPECT_EQ(tree->ChangeStamp() > epoch, c.Tree) << c.What;
    EXPECT_EQ(first->ChangeStamp() > epoch, c.First) << c.What;
    EXPECT_EQ(second->ChangeStamp() > epoch, c.Second) << c.What;
  }
}

TEST(XMLNode, CopyAcrossDocumentsMakesFreshNodes) {
  TXMLDocument a, b;
  auto source = LoadTree(a, "<Tree><Branch Id=\"x\"><Leaf>1</Leaf></Branch></Tree>");
  auto target = LoadTree(b, "<Tree/>");
  auto copy = target->AppendCopy(source->FirstChild());
  EXPECT_TRUE(copy->TryAs<TBranch>());
  EXPECT_EQ("x", copy->Attribute("Id"));
  EXPECT_EQ("1", copy->ChildText("Leaf"));
  EXPECT_NE(copy.get(), source->FirstChild().get());
}

TEST(XMLNode, NavigationSkipsTextAndWhitespaceIsDropped) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree>\n  <Branch>\n    <Leaf> a b </Leaf>\n  </Branch>\n  <!-- c -->\n  <Branch/>\n</Tree>");
  EXPECT_EQ(2, tree->ChildCount());
  auto branch = tree->FirstChild();
  EXPECT_EQ("", branch->Text());
  EXPECT_EQ(" a b ", branch->FirstChild()->Text());
  EXPECT_EQ(tree->LastChild().get(), branch->NextSibling().get());
  EXPECT_EQ(branch.get(), tree->LastChild()->PreviousSibling().get());
  EXPECT_EQ(nullptr, branch->PreviousSibling());
  EXPECT_EQ(nullptr, tree->Child(2));
  EXPECT_EQ(nullptr, tree->Child(-1));
}

TEST(XMLNode, EditingChildrenTextAndAttributes) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><A/><C/></Tree>");
  int changes = 0;
  doc.OnChange = [&] { ++changes; };
  tree->InsertChild(1, "B");
  tree->InsertChildBefore("Z", nullptr);
  tree->InsertChild(0, "Start");
  std::string names;
  for (const auto& c : tree->Children()) names += c->NodeName();
  EXPECT_EQ("StartABCZ", names);
  tree->SetChildText("A", "x<y");
  EXPECT_EQ("x<y", tree->ChildText("A"));
  EXPECT_EQ("", tree->ChildText("Missing"));
  tree->SetChildText("New", "1");
  EXPECT_EQ("New", tree->LastChild()->NodeName());
  tree->SetAttribute("Id", "t");
  tree->SetAttribute("Id", "u");
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"Id", "u"}}), tree->Attributes());
  EXPECT_FALSE(tree->HasAttribute("Other"));
  EXPECT_EQ("", tree->Attribute("Other"));
  tree->RemoveAttribute("Id");
  EXPECT_FALSE(tree->HasAttribute("Id"));
  tree->FindChild("C")->SetAttribute("Id", "c");
  EXPECT_EQ(tree->FindChild("C").get(), tree->FindChildById("c").get());
  EXPECT_EQ(nullptr, tree->FindChildById("d"));
  EXPECT_GT(changes, 8);
}

TEST(XMLNode, SetTextReplacesChildren) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch><Leaf/></Branch></Tree>");
  auto branch = tree->FirstChild();
  auto leaf = branch->FirstChild();
  branch->SetText("12");
  EXPECT_EQ("12", branch->Text());
  EXPECT_FALSE(branch->HasChildElements());
  EXPECT_TRUE(leaf->IsBound());  // removed, still held
  branch->SetText("");
  EXPECT_EQ("", branch->Text());
}

TEST(XMLNode, UnboundNodesAnswerEmptyAfterReload) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch Id=\"1\"/></Tree>");
  auto branch = tree->FirstChild();
  doc.LoadFromString("<Tree/>");
  EXPECT_FALSE(branch->IsBound());
  EXPECT_EQ("", branch->NodeName());
  EXPECT_EQ("", branch->Attribute("Id"));
  EXPECT_EQ(nullptr, branch->AddChild("X"));
  branch->SetText("ignored");
  EXPECT_EQ(nullptr, branch->ParentNode());
  EXPECT_EQ(0, branch->ChildCount());
}

// A node object held elsewhere outlives its document, unbound, whichever node it is and however it
// is held; the node objects nobody else holds go with the document.
TEST(XMLNode, HeldNodesOutliveTheirDocumentUnbound) {
  struct TCase {
    const char* Name;
    std::function<IXMLNode(const std::shared_ptr<TTree>&)> Hold;
  };
  const TCase cases[] = {
      {"the root", [](const std::shared_ptr<TTree>& tree) -> IXMLNode { return tree; }},
      {"a branch", [](const std::shared_ptr<TTree>& tree) { return tree->FindChildById("b2"); }},
      {"a leaf below", [](const std::shared_ptr<TTree>& tree) { return tree->FindChildById("b1")->FirstChild(); }},
      {"a removed branch",
       [](const std::shared_ptr<TTree>& tree) {
         IXMLNode branch = tree->FindChildById("b1");
         tree->RemoveChild(branch);
         return branch;
       }},
      {"a leaf added", [](const std::shared_ptr<TTree>& tree) { return tree->FindChildById("b2")->AddChild("Leaf"); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    IXMLNode held;
    std::vector<std::weak_ptr<TXMLNode>> all;
    {
      auto doc = std::make_unique<TXMLDocument>();
      auto tree = LoadTree(*doc, "<Tree><Branch Id=\"b1\"><Leaf Id=\"l1\"/></Branch><Branch Id=\"b2\"/></Tree>");
      held = c.Hold(tree);
      ASSERT_TRUE(held);
      all = {tree, tree->FindChildById("b2"), tree->FindChildById("b2")->FirstChild(), held};
      if (IXMLNode b1 = tree->FindChildById("b1")) all.insert(all.end(), {b1, b1->FirstChild()});
      tree.reset();
      doc.reset();
    }
    EXPECT_FALSE(held->IsBound());
    EXPECT_EQ("", held->NodeName());
    EXPECT_EQ("", held->Attribute("Id"));
    EXPECT_EQ(nullptr, held->ParentNode());
    EXPECT_EQ(nullptr, held->FirstChild());
    EXPECT_EQ(0, held->ChildCount());
    EXPECT_EQ(nullptr, held->AddChild("X"));
    held->SetText("ignored");
    EXPECT_EQ("", held->Text());
    for (const std::weak_ptr<TXMLNode>& node : all) {
      if (!node.lock()) continue;
      EXPECT_EQ(held.get(), node.lock().get()) << "a node nobody holds outlived its document";
    }
    held.reset();
    for (const std::weak_ptr<TXMLNode>& node : all) EXPECT_TRUE(node.expired());
  }
}

// The look-ups that read the name and attributes in place answer what the copies answer, bound
// or not: a name that is a prefix of the element's or has it as a prefix is another name.
TEST(XMLNode, NameAndAttributeViewsAnswerAsTheCopies) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch Id=\"b1\" Empty=\"\"/></Tree>");
  IXMLNode branch = tree->FirstChild();
  const auto expectAsCopies = [&](const char* state) {
    SCOPED_TRACE(state);
    for (const char* name : {"Branch", "Bran", "BranchX", "branch", "", "Tree"})
      EXPECT_EQ(branch->NameIs(name), branch->NodeName() == name) << name;
    for (const char* attribute : {"Id", "Empty", "Missing", "I", ""})
      EXPECT_EQ(branch->AttributeView(attribute), branch->Attribute(attribute)) << attribute;
  };
  expectAsCopies("bound");
  branch->SetAttribute("Id", "a much longer identifier than before");
  expectAsCopies("an attribute changed");
  doc.LoadFromString("<Tree/>");
  expectAsCopies("unbound");
}

TEST(XMLNode, ParseErrorNamesPositionAndKeepsDocument) {
  TXMLDocument doc;
  auto tree = LoadTree(doc, "<Tree><Branch/></Tree>");
  try {
    doc.LoadFromString("<Tree>\n  <Branch>\n</Tree>", "broken.xml");
    FAIL() << "no error";
  } catch (const EXMLParseError& e) {
    EXPECT_EQ("broken.xml", e.Source);
    EXPECT_EQ(3, e.Line);
    EXPECT_NE(std::string(e.what()).find("broken.xml:3:"), std::string::npos);
  }
  EXPECT_TRUE(tree->IsBound());
  EXPECT_EQ(1, tree->ChildCount());
  EXPECT_THROW(doc.LoadFromString("   "), EXMLParseError);
}

TEST(XMLNode, FileErrorsAndFileName) {
  TXMLDocument doc;
  EXPECT_THROW(doc.LoadFromFile("/nonexistent/file.xml"), EFileError);
  const auto file = std::filesystem::temp_directory_path() / "quarn-xmlnode-test.xml";
  std::ofstream(file, std::ios::binary) << "<Tree>\n<Branch/></Tree";
  try {
    doc.LoadFromFile(file);
    FAIL() << "no error";
  } catch (const EXMLParseError& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos);
    EXPECT_EQ(2, e.Line);
  }
  std::ofstream(file, std::ios::binary) << "<Tree/>";
  doc.LoadFromFile(file);
  EXPECT_EQ(file, doc.FileName());
  std::filesystem::remove(file);
}

struct EncodingCase {
  const char* Bytes;
  const char* Utf8;
};

// The encoding is decided once for the whole text: what a byte-order mark or the declaration
// names, otherwise UTF-8 when all of it is valid UTF-8, else Windows-1252 (an older edition's).
TEST(XMLNode, ReadsUtf8WithOrWithoutBomAndFallsBackToWindows1252) {
  const EncodingCase cases[] = {
      {"<T>S\xC3\xB8ren</T>", "S\xC3\xB8ren"},                 // UTF-8
      {"\xEF\xBB\xBF<T>S\xC3\xB8ren</T>", "S\xC3\xB8ren"},     // with byte-order mark
      {"<T>S\xF8ren</T>", "S\xC3\xB8ren"},                     // Windows-1252 of an older edition
      // Windows-1252 whose "\xC3\xB8" would be valid UTF-8: one encoding for all of it (the mixed
      // reading of it changed to this when the encoding became a property of the file).
      {"<T>\x80 \xE6\xC3\xB8</T>", "\xE2\x82\xAC \xC3\xA6\xC3\x83\xC2\xB8"},
      {"\xEF\xBB\xBF<T>\x80 \xE6\xC3\xB8</T>", "\xE2\x82\xAC \xC3\xA6\xC3\xB8"},  // marked UTF-8, stray bytes
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><T>\xF8 \xC3\xB8</T>", "\xC3\xB8 \xC3\xB8"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><T>\xC5</T>", "\xC3\x85"},
      {"<?xml version=\"1.0\" encoding='windows-1252'?><T>\xC3\xA9</T>", "\xC3\x83\xC2\xA9"},
      {"<T>\xD8\x92s</T>", "\xD8\x92s"},  // valid UTF-8 throughout, nothing names another encoding
  };
  const auto file = std::filesystem::temp_directory_path() / "quarn-xmlnode-encoding.xml";
  for (const auto& c : cases) {
    TXMLDocument doc;
    doc.LoadFromString(c.Bytes);
    EXPECT_EQ(c.Utf8, doc.DocumentElement()->Text()) << c.Bytes;
    // A file is read the same way (it is parsed in the buffer it was read into).
    std::ofstream(file, std::ios::binary) << c.Bytes;
    TXMLDocument fromFile;
    fromFile.LoadFromFile(file);
    EXPECT_EQ(c.Utf8, fromFile.DocumentElement()->Text()) << c.Bytes;
  }
  std::filesystem::remove(file);
  // Wherever it stands in a long text, a byte that is not UTF-8 is found and a control character
  // that XML cannot hold is dropped.
  const std::string plain(40, 'a');
  for (std::size_t at = 0; at <= plain.size(); ++at) {
    for (const auto& [odd, read] : {std::pair<std::string, std::string>{"\xF8", "\xC3\xB8"}, {"\x0B", ""}, {"\xC3\xB8", "\xC3\xB8"}}) {
      TXMLDocument doc;
      doc.LoadFromString("<T>" + plain.substr(0, at) + odd + plain.substr(at) + "\r\n</T>");
      EXPECT_EQ(plain.substr(0, at) + read + plain.substr(at) + "\n", doc.DocumentElement()->Text()) << at;
    }
  }
  TXMLDocument doc;
  doc.LoadFromString("<T \xE6=\"\xF8\"/>");
  EXPECT_EQ("\xC3\xB8", doc.DocumentElement()->Attribute("\xC3\xA6"));
}

}  // namespace

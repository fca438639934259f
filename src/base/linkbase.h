#pragma once
// The link base of the open group: Links.XML in its data folder, one Link
// element per post. The document held here is the only copy in memory and
// is written only by SaveLinksBase, which callers invoke after each change.
//
// What its files promise, whatever fails: at every instant, the files on
// disk (Links.XML, the journal that extends it, a fold's copy) reproduce the
// base of the last save that returned true, or of a later save whole; a save
// never lands in part. A step that cannot keep this fails the save (Retry or
// Cancel), and no file that may hold the only copy of a saved change is
// deleted: one that cannot be used is kept beside the base under a name that
// says why, and the user is asked. How each step keeps it is told at the top
// of linkbase.cpp.
//
// Changes made through AddLink, ResolveLink and ResetLink are journalled;
// any other change (SetNodeAttribute, LinksDocument, RenumberLinks,
// RemoveLinks) makes the next save a full one, so a journal never holds a
// change that an earlier version could not read back.
//
// Lookups by PostID take the first Link in document order whose PostID
// equals the given text exactly. They go through an index kept beside the
// document, so a lookup never scans the base and a PostID is never turned
// into XPath text.
#include "platform/xmldocument.h"
#include "service/postlinks.h"

#include <QString>
#include <QStringList>

namespace ruvia {

// Loads the open group's Links.XML (SET_DataPath), creating it when missing.
// A damaged file is recreated only when the user agrees. True when a usable
// document is in memory.
bool OpenLinksBase();
// Replaces the document with an empty base of the current group (SET_GroupName).
void CreateLinksBase();
// Makes every change since the last save durable: appended to the journal
// beside Links.XML, or, when that cannot be done, by writing the whole base.
// A failed save asks Retry/Cancel. False when the user gave up; what is on
// disk is then intact and memory keeps the changes.
// Soon: a killed program keeps the change at once, a power cut may cost the
// last half second. OnDiskNow: the change is on the disk when the call
// returns, for a record that another file's save depends on.
enum class LinksSave { Soon, OnDiskNow };
bool SaveLinksBase(LinksSave when = LinksSave::Soon);
// Writes the whole base into Links.XML and drops the journal, unless
// Links.XML already holds it all: when the group closes, and before anything
// reads Links.XML itself.
bool FoldLinksBase();

// idMayChange marks a post made in a state other than publish-now: the
// service gives it a new id when it is published. The mark is the Link's
// attribute IdMayChange="True", which earlier versions ignore.
bool AddLink(const QString& postId, const QString& originalFileName, const QString& userName,
             bool idMayChange = false);
// False as well when an address of links cannot be made safe to paste
// (SafePostLinks): nothing changes and *refused says which post and address.
bool ResolveLink(const QString& postId, const PostLinks& links, QString* refused = nullptr);
// Every address of links made safe for a snippet (SafeWebAddress): encoded
// where it can be; false with *refused naming the post and the address when
// one cannot be.
bool SafePostLinks(const QString& postId, PostLinks& links, QString* refused = nullptr);
bool ResetLink(const QString& postId);
void SetNodeAttribute(pugi::xml_node element, const QString& name, const QString& value);
void SetPictureURL(pugi::xml_node link, const QString& url, const QString& size);

// "PostID :: OriginalFileName" (or the PostID alone), document order; Links
// with an empty PostID are left out.
QStringList GetLinksList();
// Every Link, those with an empty PostID included.
int GetLinksCount();

QString GetOriginalFileName(const QString& postId);
QString GetThumbnailURL(const QString& postId);
// Size 1280, or size 500 when the 1280 text is empty.
QString GetPictureURL(const QString& postId);
// The slug URL, or the plain post URL when the slug is empty.
QString GetPostURL(const QString& postId);
bool IsLinkResolved(const QString& postId);
// <data folder>/<PostID>.1280.<EXT of the 500 URL>, or "" when there is none.
QString GetPictureFileName(const QString& postId);
// <data folder>/<PostID>.250.<EXT of the 250 URL>, or "" when there is none.
QString GetThumbnailFileName(const QString& postId);

// The first Link of that PostID, or a null node.
pugi::xml_node FindLink(const QString& postId);
// An attribute of a Link ("" when absent or for a null node).
QString LinkAttribute(pugi::xml_node link, const char* name);
// The text of the Link's first PictureURL of that size ("" when absent).
QString LinkPictureURL(pugi::xml_node link, const char* size);
// The resolved-flag rule: trimmed, upper-cased "TRUE", "1" or "YES".
bool IsResolvedText(const QString& text);
// Only a PostID of decimal digits names local files; any other text (a base
// edited by hand, an odd reply) gets no file name, as an unresolved post.
bool IsFileSafePostID(const QString& postId);

// Orders two decimal post IDs by their value (no length limit): below 0, 0
// or above 0. Not for other texts.
int ComparePostIDs(const QString& a, const QString& b);
// The largest decimal PostID in the base, or "0" when it holds none.
QString HighestPostID();
// The decimal PostIDs of the base above postId, in no particular order.
QStringList PostIDsAbove(const QString& postId);

// The PostIDs of the marked Links (see AddLink), in no particular order.
QStringList MarkedPostIDs();
bool IsLinkIdMayChange(const QString& postId);

// A post the service published under a new id.
struct LinkRenumbering {
    QString oldId;
    QString newId;
    // The published post's addresses.
    PostLinks links;
};
// Gives each Link of oldId the new id and addresses, drops its mark and
// keeps the old id as FormerPostID. When newId is in the base already, the
// old Link goes instead and the other one takes its file and uploader names
// where it has none. In memory only; the next save is a full one. Returns
// how many Links changed.
int RenumberLinks(const QList<LinkRenumbering>& renumberings);
// Removes the Link that lookups find for each id. In memory only, as above.
int RemoveLinks(const QStringList& postIds);
// The PostID of the Link that was renumbered from formerId, "" when none.
QString PostIDRenumberedFrom(const QString& formerId);
// <data folder>/<postId>.<size>.<EXT of url>, "" for an empty url or a
// PostID that names no files: where a post's file lies once it holds url.
QString LocalFileNameFor(const QString& postId, const QString& url, const QString& size);

xhXMLDocument& LinksDocument();
// The full path kept by OpenLinksBase.
QString LinksBasePath();

} // namespace ruvia

#pragma once
// A quick reader of a blog's published list of posts (API v2), straight
// from the reply's bytes: it looks at only what the list keeps of a post
// and checks the rest is JSON, without building a document. Importing a
// large blog reads hundreds of such pages, one after the other.
#include "service/account.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace ruvia {

// The posts and total of the reply, exactly as ParseBlogPostListDom reads
// them, and true; false, with posts and totalPosts untouched, whenever the
// reply is anything but plain JSON it fully understands (an error reply, a
// syntax error anywhere, a repeated key it reads, deep nesting, a number it
// would have to round, a lone surrogate...): the DOM reader decides those.
bool ReadBlogPostList(QByteArrayView body, const QString& blogHost, QList<BlogPost>& posts,
                      qint64* totalPosts);

} // namespace ruvia

'use strict';
// A tus 1.0 server (@tus/server with @tus/file-store) on 127.0.0.1 at "/files/", for tests of
// resumable uploads against the real server software:
//   POST /files/ with Upload-Length -> 201, Location http://127.0.0.1:PORT/files/<id>
//   PATCH /files/<id> with Upload-Offset and Content-Type application/offset+octet-stream -> 204
//     with the new Upload-Offset; HEAD /files/<id> -> Upload-Offset and Upload-Length
// The uploaded file is stored as DIR/<id>. Options: see server-options.js; the log's "offset" is the
// request's Upload-Offset header.

const path = require('path');
const { Server } = require('@tus/server');
const { FileStore, FileConfigstore } = require('@tus/file-store');
const { parseOptions, serve, uploadOffset } = require('./server-options');

const options = parseOptions(process.argv.slice(2), true);
const tus = new Server({
  path: '/files',
  datastore: new FileStore({
    directory: options.dir,
    configstore: new FileConfigstore(path.join(options.dir, 'metadata')),
  }),
});

serve(options, (req, res) => tus.handle(req, res), uploadOffset);

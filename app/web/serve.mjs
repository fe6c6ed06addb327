// Serves the web directory on 127.0.0.1, as any static web server would:
//   node app/web/serve.mjs DIR [PORT]     (PORT 0: one the system picks)
// Prints the page's address as its one line of output.
import { createServer } from 'node:http';
import { readFileSync, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.css': 'text/css',
};

// Serves `root` on 127.0.0.1 at `port` (0: one the system picks). Resolves
// to { server, url }; rejects when the port cannot be had.
export function serveDirectory(root, port = 0) {
  const server = createServer((request, response) => {
    try {
      const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
      const file = join(root, path.endsWith('/') ? path + 'index.html' : path);
      if (file !== root && !file.startsWith(root + sep)) throw new Error('outside the directory');
      if (!statSync(file).isFile()) throw new Error('not a file');
      const body = readFileSync(file);
      response.writeHead(200, { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
                                'Content-Length': body.length });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dir, port = '8642'] = process.argv.slice(2);
  if (!dir || !/^\d+$/.test(port) || Number(port) > 65535) {
    console.error('usage: serve.mjs DIR [PORT]');
    process.exit(2);
  }
  const root = resolve(dir);
  const { server, url } = await serveDirectory(root, Number(port)).catch((error) => {
    console.error(`serve.mjs: cannot serve on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  });
  server.on('error', (error) => { console.error(`serve.mjs: ${error.message}`); process.exit(1); });
  console.log(url);
}

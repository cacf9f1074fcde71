// The studio's API as the page calls it: the token from the page's address on every call.
const token = new URLSearchParams(location.search).get("token") || "";

export async function call(method, path, body) {
  const response = await fetch(path, {
    method,
    headers: { "X-Lumivo-Token": token, "Content-Type": "application/json" },
    body,
  });
  return response;
}

export async function json(method, path, body) {
  const response = await call(method, path, body);
  const data = response.status === 204 ? {} : await response.json().catch(() => ({}));
  return { ok: response.ok, status: response.status, data };
}

export function downloadLink(file) {
  return `/api/output?path=${encodeURIComponent(file)}&token=${token}`;
}

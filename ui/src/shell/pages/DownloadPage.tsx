import { Link } from 'react-router';
import { PublicPage } from './PublicPage';

/** Where to get the desktop program. */
export function DownloadPage() {
  return (
    <PublicPage>
      <h1 style={{ fontSize: 30, fontWeight: 600 }}>Download</h1>
      <p>
        Velliq for Linux desktops runs in its own window, keeps your key in the system keychain and stores your entries in a local database.
        Packages for your distribution are published with each release.
      </p>
      <p>
        You can also use Velliq in this browser: <Link to="/login">sign in</Link>. In a browser the key is forgotten after 15 minutes
        without activity, and Velliq can be open in one tab at a time.
      </p>
    </PublicPage>
  );
}

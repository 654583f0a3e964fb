import { PublicPage } from './PublicPage';

/** The short legal and contact pages, keyed by their address segment. */
export const LEGAL_PAGES = {
  privacy: {
    title: 'Privacy',
    body: [
      'Your entries are encrypted on your device before they leave it. The service stores their ciphertext, together with dates, entry types, icons, pin and trash marks and timestamps, which travel in clear so that sync works.',
      'Your passphrase and the key made from it never leave your device. We cannot read your entries and cannot recover them for you.',
      'We keep your e-mail address to sign you in and to answer you. We do not sell or share it.',
    ],
  },
  terms: {
    title: 'Terms',
    body: [
      'Velliq is provided as is. You are responsible for keeping your passphrase and recovery phrase safe; without them your entries cannot be opened.',
      'Do not use the service to store or share content that is unlawful where you live.',
    ],
  },
  refunds: {
    title: 'Refunds',
    body: ['Velliq is free to use. If you were ever charged by mistake, write to us and we will return the money.'],
  },
  contact: {
    title: 'Contact',
    body: ['Questions, problems or ideas: write to support@velliq.app. We read every message.'],
  },
} as const;

/** One legal or contact page. */
export function LegalPage({ page }: { page: keyof typeof LEGAL_PAGES }) {
  const { title, body } = LEGAL_PAGES[page];
  return (
    <PublicPage>
      <h1 style={{ fontSize: 30, fontWeight: 600 }}>{title}</h1>
      {body.map((paragraph) => (
        <p key={paragraph}>{paragraph}</p>
      ))}
    </PublicPage>
  );
}

// The desktop program's licence agreement. Its version is the one the desktop accepts and
// records; a new text gets a new version, and the desktop's accepted version changes with it.
import type { LegalDocumentRecord } from './legal-document-record';

export const eulaDocument: LegalDocumentRecord = Object.freeze({
  version: '2026-09-15',
  title: 'Folvendrix Desktop End User License Agreement',
  lastUpdated: 'September 15, 2026',
  notice:
    'PLEASE READ THIS AGREEMENT CAREFULLY. IT CONTAINS A BINDING ARBITRATION CLAUSE AND A CLASS ACTION WAIVER IN SECTION 15 THAT AFFECT HOW DISPUTES ARE RESOLVED. BY CLICKING TO ACCEPT, OR BY INSTALLING OR USING FOLVENDRIX DESKTOP, YOU AGREE TO THIS AGREEMENT.',
  intro:
    'This End User License Agreement (the "Agreement") is between you and Folvendrix ("Folvendrix", "we" or "us"). It governs the Folvendrix Desktop program that runs on your computer, including its local library, its browser connector and its updates. Your Folvendrix account and the online features that the program opens (reviews, screening, data extraction and billing) are governed by the Folvendrix Terms of Service.',
  sections: [
    {
      heading: '1. Definitions',
      paragraphs: [],
      bullets: [
        '"Software" means Folvendrix Desktop, in object code, with its embedded web application, its documentation and every update we provide for it.',
        '"Local Library" means the references, PDF files, collections and settings that the Software keeps in a folder on your computer.',
        '"Captured Material" means references and files that you bring into the Local Library, whether by import, by a watched folder, through the browser extension or by retrieval.',
        '"Online Services" means the Folvendrix services reached over the internet, as described in the Terms of Service.',
        '"Browser Extension" means the Folvendrix extension for web browsers that connects to the Software on your computer.',
      ],
    },
    {
      heading: '2. Relationship to the Terms of Service',
      paragraphs: [
        '2.1 Two agreements: this Agreement covers the Software on your computer; the Terms of Service cover your account and the Online Services. Where the Software opens an Online Service, the Terms of Service apply to that use.',
        '2.2 Order of precedence: if this Agreement and the Terms of Service conflict about the Software itself, this Agreement prevails; in every other case the Terms of Service prevail.',
      ],
      bullets: [],
    },
    {
      heading: '3. License Grant',
      paragraphs: [
        '3.1 Grant: subject to this Agreement, we grant you a personal, non-exclusive, non-transferable, revocable licence to install and use the Software on computers that you own or control, for your own research and that of your organisation.',
        '3.2 No sale: the Software is licensed, not sold. We and our licensors keep all rights that this Agreement does not expressly grant.',
        '3.3 Organisations: if you accept on behalf of an organisation, you confirm that you may bind it, and "you" includes that organisation.',
      ],
      bullets: [],
    },
    {
      heading: '4. Accounts, Security and Deactivation',
      paragraphs: [
        '4.1 Account: the Local Library works without an account; the Online Services need one, and you are responsible for what happens under it.',
        '4.2 Sign-in on this computer: the Software keeps your sign-in protected for your user account on this computer. Anyone who can use that user account may be able to reach your Online Services, so keep it secure.',
        '4.3 Paired browsers: each browser you connect to the Software receives its own key. Disconnect any browser you no longer use or no longer control.',
        '4.4 Security incidents: tell us without delay if you believe your account, your computer or a paired browser has been used without your permission.',
        "4.5 Deactivation: we may deactivate the Software's access to the Online Services if your account is suspended or closed under the Terms of Service. Your Local Library stays on your computer.",
      ],
      bullets: [],
    },
    {
      heading: '5. Restrictions',
      paragraphs: ['You must not, and must not allow anyone else to:'],
      bullets: [
        '(a) copy, sell, rent, lend or sublicense the Software, except for the copies needed to install and back it up;',
        '(b) reverse engineer, decompile or disassemble the Software, except as far as applicable law expressly permits despite this restriction;',
        '(c) remove or change any notice of ownership or licence in the Software;',
        '(d) use the Software to get around the access controls, paywalls or terms of any publisher or website;',
        '(e) use the Software to collect material that you have no right to keep or to use;',
        '(f) interfere with the security of the Software, its connector or its updates;',
        '(g) use the Software to build a competing product or service; or',
        '(h) use the Software in breach of any law or regulation that applies to you.',
      ],
    },
    {
      heading: '6. Your Local Library and Captured Material',
      paragraphs: [
        '6.1 Yours to keep: the Local Library is stored on your computer. We do not receive it, and files leave your computer only when you add them to a review or send them elsewhere yourself.',
        '6.2 Your responsibility: you are responsible for having the right to capture, keep and use Captured Material, including under the licences of the publishers whose pages you visit.',
        '6.3 Backups: the Software does not back up the Local Library for you. Keep copies of anything you cannot afford to lose.',
        '6.4 Watched folders: when you switch on capturing, the Software copies each finished PDF placed directly in the chosen folder into the Local Library, whatever its subject. Choose the folder accordingly.',
      ],
      bullets: [],
    },
    {
      heading: '7. Automatic Updates',
      paragraphs: [
        '7.1 Updates: the Software checks for updates and may download them. Updates you accept install when you close the Software.',
        '7.2 Signed packages: updates and the site translators the connector uses are checked against our signatures before they are used.',
        '7.3 Terms of updates: each update is part of the Software under this Agreement, unless it comes with terms of its own.',
      ],
      bullets: [],
    },
    {
      heading: '8. Privacy',
      paragraphs: [
        '8.1 On your computer: the Software processes the Local Library on your computer. To fill in missing details and find freely available copies of papers, it asks public scholarly metadata services about the identifiers of papers you choose.',
        '8.2 Online Services: what we do with personal data in the Online Services is described in our privacy notice, which forms part of the Terms of Service.',
      ],
      bullets: [],
    },
    {
      heading: '9. Open-Source Components',
      paragraphs: [
        'The Software includes open-source components, each under its own licence. Those licences govern the components, and nothing in this Agreement limits your rights under them.',
      ],
      bullets: [],
    },
    {
      heading: '10. Disclaimer of Warranties',
      paragraphs: [
        'TO THE EXTENT PERMITTED BY LAW, THE SOFTWARE IS PROVIDED "AS IS" AND "AS AVAILABLE", WITHOUT WARRANTIES OF ANY KIND, WHETHER EXPRESS OR IMPLIED, INCLUDING WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NON-INFRINGEMENT. WE DO NOT WARRANT THAT THE SOFTWARE WILL BE UNINTERRUPTED OR FREE OF ERRORS, OR THAT METADATA IT FINDS IS CORRECT.',
      ],
      bullets: [],
    },
    {
      heading: '11. Limitation of Liability',
      paragraphs: [
        'TO THE EXTENT PERMITTED BY LAW, WE ARE NOT LIABLE FOR ANY INDIRECT, INCIDENTAL, SPECIAL OR CONSEQUENTIAL DAMAGES, OR FOR LOSS OF DATA, PROFITS OR GOODWILL, ARISING FROM THE SOFTWARE. OUR TOTAL LIABILITY FOR THE SOFTWARE IS LIMITED TO THE AMOUNT YOU PAID US FOR IT IN THE TWELVE MONTHS BEFORE THE CLAIM, OR FIFTY US DOLLARS IF YOU PAID NOTHING.',
      ],
      bullets: [],
    },
    {
      heading: '12. Indemnification',
      paragraphs: ['You will defend and indemnify us against claims by third parties arising from:'],
      bullets: [
        '(a) Captured Material that you had no right to capture, keep or use;',
        '(b) your breach of this Agreement;',
        '(c) your breach of any law or of the rights of another person; and',
        '(d) the use of the Software under your account or on your computer by anyone you allowed to use it.',
      ],
    },
    {
      heading: '13. Term and Termination',
      paragraphs: [
        '13.1 Term: this Agreement applies from your acceptance until it ends under this section.',
        '13.2 By you: you may end it at any time by uninstalling the Software.',
        '13.3 By us: we may end it if you breach it materially and do not remedy the breach within thirty days of our notice, or at once where the breach cannot be remedied.',
        '13.4 Effect: when it ends, you must stop using the Software. Your Local Library remains yours, and sections 5, 6.2, 9 to 12, 15 and 16 continue to apply.',
      ],
      bullets: [],
    },
    {
      heading: '14. Export and Compliance',
      paragraphs: ['You will comply with the export control and sanctions laws that apply to the Software and will not use or export it where those laws forbid.'],
      bullets: [],
    },
    {
      heading: '15. Dispute Resolution: Arbitration, Venue and Class Action Waiver',
      paragraphs: [
        '15.1 Arbitration: any dispute about the Software is resolved by binding individual arbitration under the dispute resolution section of the Terms of Service, at the venue named there; either party may still bring an individual claim in a small-claims court.',
        '15.2 Class action waiver: claims may be brought only individually, not as a plaintiff or member of any class, collective or representative proceeding.',
      ],
      bullets: [],
    },
    {
      heading: '16. General Provisions',
      paragraphs: [
        '16.1 Entire agreement: this Agreement and the Terms of Service are the whole agreement about the Software.',
        '16.2 Changes: we may change this Agreement with a new version. The Software asks you to accept a new version before its library can be used again.',
        '16.3 Assignment: you may not assign this Agreement without our consent; we may assign it with our business.',
        '16.4 Severability: if a provision is unenforceable, the rest of this Agreement stays in force.',
        '16.5 No waiver: not enforcing a provision is not a waiver of it.',
        '16.6 Contact: questions about this Agreement can be sent through the contact page of the application.',
      ],
      bullets: [],
    },
  ],
});

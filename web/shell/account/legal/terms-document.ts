// The service's terms. Each clause is stated plainly here; the full wording ships with the
// product's content and keeps these titles, dates, headings and counts.
import type { LegalDocumentRecord } from './legal-document-record';

export const termsDocument: LegalDocumentRecord = Object.freeze({
  title: 'Folvendrix Terms of Service',
  lastUpdated: 'July 13, 2026',
  notice:
    'PLEASE READ THESE TERMS CAREFULLY. SECTION 8 REQUIRES DISPUTES TO BE RESOLVED BY BINDING INDIVIDUAL ARBITRATION, WAIVES CLASS ACTIONS AND NAMES THE VENUE FOR ANY PROCEEDING.',
  intro:
    'These Terms of Service (the "Terms") are an agreement between you (or the organisation you act for) and Folvendrix ("Folvendrix", "we" or "us"). They govern your account and your use of the Folvendrix online services.',
  sections: [
    {
      heading: '1. Definitions',
      paragraphs: [],
      bullets: [
        '"Services" means the Folvendrix websites, web application, programs and the online features they reach.',
        '"Credits" means the units of use that your plan or your purchases give you and that the Services deduct as you use them.',
        '"Customer Data" means the records, files and text that you or your organisation put into the Services.',
        '"Output" means the decisions, reasoning, extractions and other results that the Services produce from Customer Data.',
      ],
    },
    {
      heading: '2. Proprietary Rights, Data Licensing, & Copyright Compliance',
      paragraphs: [
        '2.1 Our rights: the Services and everything in them other than Customer Data belong to us or our licensors.',
        '2.2 Your data: you keep your rights in Customer Data and give us only the licence we need to run the Services for you.',
        '2.3 Your permissions: you confirm that you have the right to upload and process every file you put into the Services.',
        '2.4 Copyright compliance: you use the Services only with material that you may lawfully copy and analyse.',
      ],
      bullets: [],
    },
    {
      heading: '3. Copyright Infringement & Safe Harbor',
      paragraphs: ['Notices of claimed copyright infringement go to our designated agent; we remove material that a valid notice names and end the accounts of repeat infringers.'],
      bullets: [],
    },
    {
      heading: '4. Disclaimers: Information Failures & Output Accountability',
      paragraphs: [
        '4.1 Information failures: the Services may miss, misread or misclassify records, and we do not promise that any result is complete or correct.',
        '4.2 Output accountability: you review Output before relying on it, and you remain responsible for every decision you make with it.',
      ],
      bullets: [],
    },
    {
      heading: '5. Credit Management & Allocation',
      paragraphs: [
        '5.1 Monthly credits: plan credits renew each billing period and do not carry over; purchased credits last until the expiry date shown with them.',
        '5.2 Allocation: an organisation decides how its credits are shared among its members, and credits have no cash value.',
      ],
      bullets: [],
    },
    {
      heading: '6. Billing, Pricing, & Unilateral Modification',
      paragraphs: ['Fees are charged in advance through our payment provider; we may change prices or plans with notice, and a change applies from your next billing period.'],
      bullets: [],
    },
    {
      heading: '7. Suspension & Unfettered Right of Termination',
      paragraphs: ['We may suspend or end your access at any time, including for a breach of these Terms or unpaid fees, and you may close your account at any time.'],
      bullets: [],
    },
    {
      heading: '8. Dispute Resolution: Arbitration, Venue, & Class Action Waiver',
      paragraphs: [
        'PLEASE READ THIS SECTION CAREFULLY: IT AFFECTS HOW ANY DISPUTE WITH US IS RESOLVED.',
        '8.1 Arbitration: any dispute is resolved by binding individual arbitration, except claims that qualify for a small-claims court.',
        '8.2 Venue: any arbitration or permitted court proceeding takes place at the venue named by us.',
        '8.3 Class action waiver: claims may be brought only individually, never as a class, collective or representative action.',
      ],
      bullets: [],
    },
    {
      heading: '9. Limitation of Liability & Indemnification',
      paragraphs: [
        '9.1 Limitation: our total liability is limited to the fees you paid us in the twelve months before the claim, and we are not liable for indirect or consequential loss.',
        '9.2 Indemnification: you will defend and indemnify us against third-party claims arising from:',
      ],
      bullets: ['(a) Customer Data you had no right to use;', '(b) your breach of these Terms; and', '(c) your breach of any law or of the rights of another person.'],
    },
    {
      heading: '10. General Provisions',
      paragraphs: [
        '10.1 Changes to these Terms: we may update these Terms, and using the Services after an update means you accept it.',
        '10.2 Entire agreement: these Terms, with the documents they refer to, are the whole agreement between you and us about the Services.',
      ],
      bullets: [],
    },
  ],
});
